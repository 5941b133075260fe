/*
 * Tests TKvrFile: cleaning a file name of forbidden characters, formatting sizes with locale
 * separators, choosing the next free numbered file name, and writing text with a chosen encoding,
 * byte order mark and CRLF line ends. It also covers the basic file queries, rename and delete.
 * Helpers hold a file under an advisory lock and supply names that stress quoting and path
 * parsing. Several tests check that refusals leave existing files and folders as they were and
 * write a trace line. Permission cases run a lambda as an unprivileged user, or skip when none is
 * available.
 */
#include "files/KvrFile.h"
#include "platform/FileTimes.h"

#include "support/RestrictedAccess.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A missing file reads as the marker "<missing>", so a comparison with expected content fails
    // visibly instead of matching an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Holds a file open with an advisory lock, as another program of the family would.
class THeldFile
{
public:
    // Opens the file read-write and takes the given flock mode. The descriptor, and so the lock,
    // is held until destruction.
    THeldFile(const QString& path, int lock)
        : FFd(::open(QFile::encodeName(path).constData(), O_RDWR))
    {
        EXPECT_GE(FFd, 0);
        EXPECT_EQ(::flock(FFd, lock), 0);
    }
    ~THeldFile() { ::close(FFd); }

private:
    int FFd;
};

// Names a Linux file system takes that trip up careless path and shell handling.
const char* const AwkwardNames[] = {"with blank.txt",  "quote\"d'.txt",  "dollar$HOME.txt",
                                    "back\\slash.txt", "colon:name.txt", "accentà€ß.txt"};

} // namespace

TEST(KvrFile, PulisciNomeFileRemovesOnlyTheListedCharacters)
{
    struct TCase
    {
        QString Name;
        bool Blanks;
        QString Others;
        QString Expected;
    };
    // Every listed character must be removed wherever it occurs. The last case shows that a name
    // made only of these becomes empty.
    const QString forbidden = QStringLiteral("\\/:?*\"!$%<>|'^@\u00B0\u00A3&{}[]#\u00A7");
    // Blanks go only when the flag is set, and Others adds further characters to remove. Control
    // characters such as tab and 0x01 are removed even without either. Punctuation like .,;=+()~
    // and accented letters survive. The literal after \x01 is split because a following c would
    // otherwise be read as another hex digit.
    const TCase cases[] = {
        {QStringLiteral("a:b?c.txt"), false, {}, QStringLiteral("abc.txt")},
        {QStringLiteral("a b c.txt"), true, {}, QStringLiteral("abc.txt")},
        {QStringLiteral("a b.txt"), false, {}, QStringLiteral("a b.txt")},
        {QStringLiteral("a.b.txt"), false, QStringLiteral("."), QStringLiteral("abtxt")},
        {QStringLiteral("a\tb\x01"
                        "c"),
         false,
         {},
         QStringLiteral("abc")},
        {QStringLiteral("x") + forbidden + QStringLiteral("y"), false, {}, QStringLiteral("xy")},
        {QStringLiteral(".,;=+()~àé"), true, {}, QStringLiteral(".,;=+()~àé")},
        {forbidden, false, {}, QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TKvrFile::PulisciNomeFile(c.Name, c.Blanks, c.Others), c.Expected)
            << c.Name.toStdString();
}

TEST(KvrFile, GetPrettyFileSizeUsesTheLocaleSeparators)
{
    // Italian settings use a dot for thousands and a comma for decimals.
    TScopedFormatSettings italian;
    // Sizes up to 9999 stay in bytes. From 10000 they switch to Kb with one decimal: 10000 / 1024
    // = 9.77, shown as 9,8. Each larger unit starts just above 10240 of the smaller one, so
    // 10485760 is still 10.240,0 Kb, one byte more is 10,0 Mb, and 5 TiB shows as 5.120,0 Gb.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 b"},
        {-1, "-1 b"},
        {9999, "9999 b"},
        {10000, "9,8 Kb"},
        {10485760, "10.240,0 Kb"},
        {10485761, "10,0 Mb"},
        {10737418240LL, "10.240,0 Mb"},
        {10737418241LL, "10,0 Gb"},
        {1099511627776LL * 5, "5.120,0 Gb"},
    };
    for (const auto& [size, expected] : cases)
        EXPECT_EQ(TKvrFile::GetPrettyFileSize(size), QString::fromUtf8(expected)) << size;
}

TEST(KvrFile, NomeFileProgressivoJumpsByTenAndWalksBack)
{
    TTestFolder folder;
    const QString log = folder.FilePath(QStringLiteral("app.log"));
    // In an empty folder the first number is 1, padded to the three digits asked for.
    EXPECT_EQ(TKvrFile::NomeFileProgressivo(log, 3),
              folder.FilePath(QStringLiteral("app_001.log")));
    for (int n = 1; n <= 12; ++n) {
        // Numbers are upper-case hexadecimal, so 1 to 12 become 001 to 00C and the next free name
        // is 00D.
        const QString number = QString::number(n, 16).toUpper().rightJustified(3, QLatin1Char('0'));
        folder.WriteFile(QStringLiteral("app_") + number + QStringLiteral(".log"), "x");
    }
    const QString expected = folder.FilePath(QStringLiteral("app_00D.log"));
    EXPECT_EQ(TKvrFile::NomeFileProgressivo(log, 3), expected);
    // An already numbered name is renumbered from its stem.
    EXPECT_EQ(TKvrFile::NomeFileProgressivo(folder.FilePath(QStringLiteral("app_005.log")), 3),
              expected);
    // Without an extension the suffix is part of the stem.
    EXPECT_EQ(TKvrFile::NomeFileProgressivo(folder.FilePath(QStringLiteral("app_005")), 3),
              folder.FilePath(QStringLiteral("app_005_001")));
}

TEST(KvrFile, NomeFileProgressivoDoesNotReuseGapsBelowTheLastTakenNumber)
{
    TTestFolder folder;
    for (const char* name : {"r_01.txt", "r_02.txt", "r_03.txt", "r_05.txt"})
        folder.WriteFile(QString::fromLatin1(name), "x");
    // The numbers taken are 01, 02, 03 and 05, padded to width 2. The result is 06, one above the
    // highest, and the gap at 04 is not used.
    EXPECT_EQ(TKvrFile::NomeFileProgressivo(folder.FilePath(QStringLiteral("r.txt")), 2),
              folder.FilePath(QStringLiteral("r_06.txt")));
    // A folder of a free name is not a file: the name counts as free.
    QDir().mkpath(folder.FilePath(QStringLiteral("d_01.txt")));
    // A folder named d_01.txt does not make that name taken.
    EXPECT_EQ(TKvrFile::NomeFileProgressivo(folder.FilePath(QStringLiteral("d.txt")), 2),
              folder.FilePath(QStringLiteral("d_01.txt")));
}

TEST(KvrFile, WriteAllTextEncodingsLineEndsAndByteOrderMarks)
{
    struct TCase
    {
        QString Contents;
        std::optional<TTextEncoding> Encoding;
        bool Bom;
        QByteArray Expected;
    };
    // With no encoding given, lines end in CRLF: a lone CR or LF becomes CRLF, and a final CRLF is
    // added unless the text is empty. Characters go to a single-byte encoding with ? for any it
    // lacks, and no BOM is written even when asked for. With an explicit encoding, WriteBOM writes
    // that encoding's mark, and empty text with a UTF-8 BOM yields only the three mark bytes.
    const TCase cases[] = {
        {QStringLiteral("a\nb"), std::nullopt, false, "a\r\nb\r\n"},
        {QStringLiteral("a\r\n\r\nb\rc\r\n"), std::nullopt, false, "a\r\n\r\nb\r\nc\r\n"},
        {QString(), std::nullopt, false, ""},
        {QString(), TTextEncoding::Utf8, true, "\xEF\xBB\xBF"},
        {QStringLiteral("€à?中"), std::nullopt, true, "\x80\xE0??\r\n"},
        {QStringLiteral("€"), TTextEncoding::Utf8, false, "\xE2\x82\xAC\r\n"},
        {QStringLiteral("€"), TTextEncoding::Utf8, true, "\xEF\xBB\xBF\xE2\x82\xAC\r\n"},
        {QStringLiteral("a"), TTextEncoding::Utf16LE, true,
         QByteArray("\xFF\xFE"
                    "a\0\r\0\n\0",
                    8)},
        {QStringLiteral("a"), TTextEncoding::Utf16BE, false, QByteArray("\0a\0\r\0\n", 6)},
    };
    TTestFolder folder;
    const QString path = folder.FilePath(QStringLiteral("out.txt"));
    for (const TCase& c : cases) {
        // Overwrite is set in every case because the same path is rewritten each time.
        TSetOptionsWriteText options{TOptionsWriteText::Overwrite};
        if (c.Bom)
            options = {TOptionsWriteText::Overwrite, TOptionsWriteText::WriteBOM};
        EXPECT_TRUE(TKvrFile::WriteAllText(path, c.Contents, options, c.Encoding));
        EXPECT_EQ(ReadAll(path), c.Expected) << c.Contents.toStdString();
    }
}

TEST(KvrFile, WriteAllTextRefusalsAreTracedAndLeaveFilesAlone)
{
    TTestFolder folder;
    const QString existing = folder.WriteFile(QStringLiteral("keep.txt"), "old");
    const QString deep = folder.FilePath(QStringLiteral("x/y z/new.txt"));
    TTraceCapture trace;
    // An empty option set allows neither overwriting nor creating folders, so an existing file is
    // refused and a trace line is written.
    EXPECT_FALSE(TKvrFile::WriteAllText(existing, QStringLiteral("new"), {}));
    EXPECT_EQ(ReadAll(existing), "old");
    EXPECT_TRUE(trace.Contains(QStringLiteral("già esistente e richiesto di non sovrascrivere: ") +
                               existing));
    EXPECT_FALSE(TKvrFile::WriteAllText(deep, QStringLiteral("new"), {}));
    // The trace names the missing folder, with its trailing slash, rather than the file.
    EXPECT_TRUE(trace.Contains(QStringLiteral("percorso inesistente o non accessibile: ") +
                               folder.FilePath(QStringLiteral("x/y z/"))));
    EXPECT_TRUE(
        TKvrFile::WriteAllText(deep, QStringLiteral("new"), {TOptionsWriteText::CreatePath}));
    // The content gains the CRLF that is added after the last line.
    EXPECT_EQ(ReadAll(deep), "new\r\n");
    const qsizetype traced = trace.Lines().size();
    EXPECT_FALSE(
        TKvrFile::WriteAllText(QString(), QStringLiteral("x"),
                               {TOptionsWriteText::CreatePath, TOptionsWriteText::Overwrite}));
    // An empty path fails without adding any trace line.
    EXPECT_EQ(trace.Lines().size(), traced);
    // A folder is never replaced by a file.
    EXPECT_FALSE(TKvrFile::WriteAllText(folder.FilePath(QStringLiteral("x")), QStringLiteral("x"),
                                        {TOptionsWriteText::Overwrite}));
    EXPECT_TRUE(QFileInfo(folder.FilePath(QStringLiteral("x"))).isDir());
}

TEST(KvrFile, WriteAllTextIntoAReadOnlyFolderFailsWithATrace)
{
    TTestFolder folder;
    const QString target = folder.FilePath(QStringLiteral("ro"));
    // The callback receives the folder path and creates kept.txt, the one entry the folder is
    // expected to hold.
    TReadOnlyFolder readOnly(target, [](const QString& path) {
        QFile file(path + QStringLiteral("/kept.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    });
    if (!readOnly.Problem().isEmpty())
        GTEST_SKIP() << "no read-only folder: " << readOnly.Problem().toStdString();
    TTraceCapture trace;
    EXPECT_FALSE(TKvrFile::WriteAllText(target + QStringLiteral("/kept.txt"), QStringLiteral("new"),
                                        {TOptionsWriteText::Overwrite}));
    EXPECT_EQ(ReadAll(target + QStringLiteral("/kept.txt")), "kept");
    // Failure trace lines carry the "** " marker.
    EXPECT_TRUE(trace.Contains(QStringLiteral("** ")));
    // Exactly one entry shows that the failed write left no temporary or partial file beside
    // kept.txt.
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
              1);
}

TEST(KvrFile, AwkwardNamesWorkThroughEveryOperation)
{
    TTestFolder folder;
    for (const char* raw : AwkwardNames) {
        const QString name = folder.FilePath(QString::fromUtf8(raw));
        SCOPED_TRACE(raw);
        EXPECT_TRUE(TKvrFile::WriteAllText(name, QStringLiteral("abc"), {}));
        EXPECT_TRUE(TKvrFile::Exists(name));
        // Three characters plus the appended CRLF make 5 bytes.
        EXPECT_EQ(TKvrFile::GetFileSize(name), 5);
        EXPECT_GT(TKvrFile::GetFileDateTime(name), 0);
        EXPECT_TRUE(TKvrFile::IsReadable(name));
        EXPECT_TRUE(TKvrFile::IsWritable(name));
        // The new name adds a blank and $(x), which must be kept literally and not run as a
        // command.
        const QString renamed = name + QStringLiteral(" $(x)");
        EXPECT_TRUE(TKvrFile::RenameFile(name, renamed));
        EXPECT_FALSE(TKvrFile::Exists(name));
        EXPECT_TRUE(TKvrFile::DeleteFile(renamed));
        EXPECT_FALSE(TKvrFile::Exists(renamed));
    }
}

TEST(KvrFile, QueriesOnMissingFilesAndFolders)
{
    TTestFolder folder;
    const QString missing = folder.FilePath(QStringLiteral("missing.txt"));
    const QString sub = folder.FilePath(QStringLiteral("sub"));
    QDir().mkpath(sub);
    // A missing file, an existing folder and an empty path all answer as "no file".
    for (const QString& name : {missing, sub, QString()}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(TKvrFile::Exists(name));
        EXPECT_EQ(TKvrFile::GetFileSize(name), -1);
        EXPECT_EQ(TKvrFile::FileDateTime(name), 0);
        EXPECT_FALSE(TKvrFile::IsReadable(name));
        EXPECT_FALSE(TKvrFile::IsWritable(name));
        EXPECT_FALSE(TKvrFile::DeleteFile(name));
    }
    // DeleteFile must not remove a folder.
    EXPECT_TRUE(QFileInfo(sub).isDir());
}

TEST(KvrFile, FileHeldByAnotherProgramHasASizeButIsNotWritable)
{
    TTestFolder folder;
    const QString path = folder.WriteFile(QStringLiteral("busy.dat"), "12345678");
    const TDateTime before = TKvrFile::GetFileDateTime(path);
    {
        // Under an exclusive lock the file is neither readable nor writable by these probes, yet
        // its size is still reported.
        THeldFile writer(path, LOCK_EX);
        EXPECT_FALSE(TKvrFile::IsWritable(path));
        EXPECT_FALSE(TKvrFile::IsReadable(path));
        EXPECT_EQ(TKvrFile::GetFileSize(path), 8);
    }
    {
        // A shared lock allows reading but still blocks writing.
        THeldFile reader(path, LOCK_SH);
        EXPECT_TRUE(TKvrFile::IsReadable(path));
        EXPECT_FALSE(TKvrFile::IsWritable(path));
    }
    EXPECT_TRUE(TKvrFile::IsWritable(path));
    // The probes neither change nor re-date the file.
    EXPECT_EQ(ReadAll(path), "12345678");
    // The probes must change neither the content nor the modification time.
    EXPECT_EQ(TKvrFile::GetFileDateTime(path), before);
}

TEST(KvrFile, RenameFileNeverReplacesAndMovesFolders)
{
    TTestFolder folder;
    const QString a = folder.WriteFile(QStringLiteral("a.txt"), "a");
    const QString b = folder.WriteFile(QStringLiteral("b.txt"), "b");
    // An existing target makes the rename fail, and both files keep their content.
    EXPECT_FALSE(TKvrFile::RenameFile(a, b));
    EXPECT_EQ(ReadAll(a), "a");
    EXPECT_EQ(ReadAll(b), "b");
    EXPECT_FALSE(
        TKvrFile::RenameFile(folder.FilePath(QStringLiteral("none")), a + QStringLiteral("2")));
    const QString moved = folder.FilePath(QStringLiteral("sub/a.txt"));
    EXPECT_FALSE(TKvrFile::RenameFile(a, moved)); // the folder is not made on the way
    QDir().mkpath(folder.FilePath(QStringLiteral("sub")));
    EXPECT_TRUE(TKvrFile::RenameFile(a, moved));
    EXPECT_EQ(ReadAll(moved), "a");
    // Backup rotation renames whole folders.
    EXPECT_TRUE(TKvrFile::RenameFile(folder.FilePath(QStringLiteral("sub")),
                                     folder.FilePath(QStringLiteral("sub.old-1"))));
    EXPECT_EQ(ReadAll(folder.FilePath(QStringLiteral("sub.old-1/a.txt"))), "a");
}

TEST(KvrFile, FileWithoutPermissionsCanStillBeSizedAndDated)
{
    if (const QString why = WhyNoUnprivilegedUser(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    TTestFolder folder;
    const QString path = folder.WriteFile(QStringLiteral("secret.dat"), "123");
    // Owner-only read and write denies the other user both.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    OpenPathToEveryone(folder.Path());
    // The child answers one bit per query: readable 1, writable 2, sized 4, dated 8.
    const std::optional<int> answers = RunAsUnprivilegedUser([&] {
        return (TKvrFile::IsReadable(path) ? 1 : 0) | (TKvrFile::IsWritable(path) ? 2 : 0) |
               (TKvrFile::GetFileSize(path) == 3 ? 4 : 0) |
               (TKvrFile::GetFileDateTime(path) > 0 ? 8 : 0);
    });
    ASSERT_TRUE(answers.has_value());
    // 4 | 8 = 12: the child can size and date the file but can neither read nor write it.
    EXPECT_EQ(*answers, 4 | 8);
}
