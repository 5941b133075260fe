/*
 * Checks the profile-file reader against hand-built input: TIniFile::Parse takes text and
 * ParseBytes takes raw bytes, and the ReadString and SectionEntries lookups on the result are
 * checked. ReadProfileString and LoadIniFile are then checked against real files in a temporary
 * folder. The cases cover trimming, quoting, names matched without case, first-match rules for
 * duplicate keys and sections, cutting long values, decoding by byte order mark, and binary noise.
 */
#include "config/IniFile.h"

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace {

const QString Section = QStringLiteral("palvorex_connect");

// Passes a default that no case uses as a real value, so an absent key (<missing>) can be told
// apart from a key that is present with an empty value.
QString Read(const TIniFile& ini, const char* key)
{
    return ini.ReadString(Section, QLatin1String(key), QStringLiteral("<missing>"));
}

TEST(IniFileTest, ValuesFollowTheProfileStringRules)
{
    // Lines end at CRLF, at a lone CR or at LF: Plain ends with a bare CR and Spaced is still read
    // as its own line. The section header matches without regard to case or to blanks inside and
    // around the brackets.
    const TIniFile ini = TIniFile::Parse(QStringLiteral("top=before any section\n"
                                                        "  [ Palvorex_Connect ]  \r\n"
                                                        "Plain=value\r"
                                                        "  Spaced  =   padded value   \n"
                                                        "Equals=a=b=c\n"
                                                        "Quoted=\"  inside quotes  \"\n"
                                                        "Single='single'\n"
                                                        "Unbalanced=\"open\n"
                                                        "Doubled=\"\"twice\"\"\n"
                                                        "Empty=\n"
                                                        "NoEquals\n"
                                                        "=no key\n"
                                                        "dup=first\n"
                                                        "DUP=second\n"
                                                        "[palvorex_connect]\n"
                                                        "Later=from the second section\n"
                                                        "[other]\n"
                                                        "Plain=other section\n"));
    // Keys match without case, and the value starts after the first '=' (a=b=c). One matching pair
    // of outer quotes, double or single, is removed, but blanks inside stay, and a lone opening
    // quote is kept. Empty= gives an empty string, not the default, and lines with no key or no
    // '=' are dropped. Of dup and DUP the first wins. A repeated section header is not read again,
    // so Later is missing, and keys before any header belong to no section.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"plain", "value"},        {"SPACED", "padded value"},
        {"Equals", "a=b=c"},       {"Quoted", "  inside quotes  "},
        {"Single", "single"},      {"Unbalanced", "\"open"},
        {"Doubled", "\"twice\""},  {"Empty", ""},
        {"NoEquals", "<missing>"}, {"dup", "first"},
        {"Later", "<missing>"},    {"top", "<missing>"},
        {"absent", "<missing>"},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(Read(ini, key), QString::fromUtf8(expected)) << key;
    // Without an explicit default, a missing section reads as an empty string.
    EXPECT_EQ(ini.ReadString(QStringLiteral("missing section"), QStringLiteral("Plain")),
              QString());
}

TEST(IniFileTest, SectionEntriesKeepFileOrderAndDuplicates)
{
    const TIniFile ini = TIniFile::Parse(QStringLiteral("[S]\nb=1\na=2\nb=3\n[T]\nc=4\n"));
    // Unlike ReadString, SectionEntries keeps every line of the section in file order, duplicates
    // included, and finds the section without regard to case. Entries of the next section, T, are
    // left out.
    const QList<TIniEntry> entries = ini.SectionEntries(QStringLiteral("s"));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].Key, QStringLiteral("b"));
    EXPECT_EQ(entries[1].Value, QStringLiteral("2"));
    EXPECT_EQ(entries[2].Value, QStringLiteral("3"));
    EXPECT_TRUE(ini.SectionEntries(QStringLiteral("none")).isEmpty());
}

TEST(IniFileTest, LongValuesAreCutToTheBuffer)
{
    // One mebibyte of 'v' in a single value; only MaxValueLength characters come back. The Next
    // line after it must still be parsed, so cutting a value cannot swallow the rest of the file.
    const QByteArray value(1 << 20, 'v');
    const TIniFile ini =
        TIniFile::ParseBytes("[palvorex_connect]\r\nLong=" + value + "\r\nNext=ok\r\n");
    EXPECT_EQ(Read(ini, "Long"), QString(TIniFile::MaxValueLength, QLatin1Char('v')));
    EXPECT_EQ(Read(ini, "Next"), QStringLiteral("ok"));
}

TEST(IniFileTest, BytesHonourTheByteOrderMarkOrTheAnsiCodePage)
{
    const QString expected = QStringLiteral("perché €");
    const QByteArray body = "[palvorex_connect]\r\nText=";
    // No byte order mark, so the bytes are decoded with the ANSI code page. The test expects the
    // two non-ASCII bytes to give the same text as the two marked encodings.
    const QByteArray ansi = body + "perch\xE9 \x80\r\n";
    const QByteArray utf8 = "\xEF\xBB\xBF" + body + expected.toUtf8() + "\r\n";
    QString utf16Text = QString::fromLatin1(body) + expected + QStringLiteral("\r\n");
    QByteArray utf16 = "\xFF\xFE";
    // utf16() gives code units in host byte order, so these bytes agree with the little-endian
    // mark FF FE only on a little-endian host.
    utf16.append(reinterpret_cast<const char*>(utf16Text.utf16()), utf16Text.size() * 2);
    for (const QByteArray& bytes : {ansi, utf8, utf16})
        EXPECT_EQ(Read(TIniFile::ParseBytes(bytes), "Text"), expected);
}

TEST(IniFileTest, BinaryGarbageStillGivesAnswers)
{
    QByteArray garbage;
    // 7919 is odd, so i*7919+13 runs through all 256 byte values in each block of 256, and every
    // possible byte appears many times.
    for (int i = 0; i < 65536; ++i)
        garbage += static_cast<char>((i * 7919 + 13) % 256);
    const TIniFile ini =
        TIniFile::ParseBytes(garbage + "\n[palvorex_connect]\nKey=found\n" + garbage);
    EXPECT_EQ(Read(ini, "Key"), QStringLiteral("found"));
    // Noise alone yields no section, so the lookup falls back to an empty string rather than
    // failing.
    EXPECT_EQ(TIniFile::ParseBytes(garbage).ReadString(Section, QStringLiteral("Key")), QString());
}

TEST(IniFileTest, ProfileStringOfAFileFallsBackToTheDefault)
{
    const TTestFolder folder;
    const QString path =
        folder.WriteFile(QStringLiteral("KvrConfigurazione.ini"),
                         "[palvorex_connect]\r\nCartellaAggiornamenti=cliente42\r\n");
    const QString key = QStringLiteral("CartellaAggiornamenti");
    EXPECT_EQ(ReadProfileString(path, Section, key), QStringLiteral("cliente42"));
    // A key missing from an existing file and a file that does not exist both give the caller's
    // default.
    EXPECT_EQ(ReadProfileString(path, Section, QStringLiteral("Other"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(ReadProfileString(folder.FilePath(QStringLiteral("missing.ini")), Section, key,
                                QStringLiteral("d")),
              QStringLiteral("d"));
    // Loading a folder's path as if it were a file gives no value at all.
    EXPECT_FALSE(LoadIniFile(folder.Path()).has_value());
}

} // namespace
