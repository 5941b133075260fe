/*
 * Checks the formatting functions of the file list: writing one entry line and the header line,
 * building a full list, adding, replacing or keeping a single entry, and turning lines into bytes.
 * Locale settings are set per test with TScopedFormatSettings, because only the header follows
 * them.
 */
#include "remote/ElencoFormat.h"

#include "base/TextCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Functions, not constants: the date arithmetic must not run before its own statics exist.
TDateTime Written()
{
    return EncodeDateTime(2024, 3, 11, 17, 45, 2);
}

TDateTime Later()
{
    return EncodeDateTime(2024, 3, 12, 8, 0, 0);
}

const QString Author = QStringLiteral("covastro host");

// Dots as both separators and a d/m/yy short date show which output follows the locale: the '/' in
// the format becomes the date separator, giving 11.3.24.
TFormatSettings OddSeparators()
{
    TFormatSettings settings = TFormatSettings::Italian();
    settings.DateSeparator = QLatin1Char('.');
    settings.TimeSeparator = QLatin1Char('.');
    settings.ShortDateFormat = QStringLiteral("d/m/yy");
    return settings;
}

} // namespace

TEST(ElencoFormat, EntryTimeIgnoresTheLocaleSeparators)
{
    const TScopedFormatSettings odd(OddSeparators());
    // The entry keeps year-month-day with '-' and ':' and turns '/' into a backslash, whatever the
    // settings.
    EXPECT_EQ(ElencoEntryLine(QStringLiteral("Bin/Covastro.exe"), Written()),
              QStringLiteral("Bin\\Covastro.exe\t2024-03-11 17:45:02"));
    // The comment line, by contrast, follows the locale.
    EXPECT_EQ(ElencoCreatoLine(Author, Written(), 2),
              QStringLiteral("; Creato da covastro host il 11.3.24 17.45.02  n.file=2"));
}

TEST(ElencoFormat, FullListIsOneCommentLineThenEntriesInTheGivenOrder)
{
    const TScopedFormatSettings italian;
    const QStringList lines = ElencoCompleto(
        {{QStringLiteral("z.exe"), Written()}, {QStringLiteral("sub/b.dll"), Later()}}, Author,
        Later());
    EXPECT_EQ(lines,
              (QStringList{
                  QStringLiteral("; Creato da covastro host il 12/03/2024 08:00:00  n.file=2"),
                  QStringLiteral("z.exe\t2024-03-11 17:45:02"),
                  QStringLiteral("sub\\b.dll\t2024-03-12 08:00:00"),
              }));
    // With no entries the list still holds its header line.
    EXPECT_EQ(ElencoCompleto({}, Author, Later()).size(), 1);
}

TEST(ElencoFormat, SingleEntryAddedReplacedOrLeftAlone)
{
    const TScopedFormatSettings italian;
    const QString comment = QStringLiteral("; Creato da x il 11/03/2024 17:45:02  n.file=2");
    const QStringList list = {comment, QStringLiteral("a.exe\t2024-03-11 17:45:02"),
                              QStringLiteral("Bin\\B.dll\t2024-03-11 17:45:02")};
    const QString modified = QStringLiteral("; Modificato da covastro host il 12/03/2024 08:00:00"
                                            "  n.file=3");
    const struct
    {
        const char* Name;
        const char* Entry;
        TElencoChange Change;
        qsizetype Position;
        QStringList Lines;
    } cases[] = {
        {"bin\\b.dll",
         "bin\\b.dll\t2024-03-12 08:00:00",
         TElencoChange::Replaced,
         2,
         {modified, comment, list.at(1), QStringLiteral("bin\\b.dll\t2024-03-12 08:00:00")}},
        {"new.exe",
         "new.exe\t2024-03-12 08:00:00",
         TElencoChange::Added,
         -1,
         {QString(modified).replace(QStringLiteral("n.file=3"), QStringLiteral("n.file=4")),
          comment, list.at(1), list.at(2), QStringLiteral("new.exe\t2024-03-12 08:00:00")}},
        {"a.exe", "a.exe\t2024-03-11 17:45:02", TElencoChange::Unchanged, 1, list},
        // "a.ex" is no entry of its own: the name must be followed by the tab.
        {"a.ex",
         "a.ex\t2024-03-12 08:00:00",
         TElencoChange::Added,
         -1,
         {QString(modified).replace(QStringLiteral("n.file=3"), QStringLiteral("n.file=4")),
          comment, list.at(1), list.at(2), QStringLiteral("a.ex\t2024-03-12 08:00:00")}},
    };
    // Names match ignoring case, and a replaced line takes the spelling of the new entry. Position
    // is the index in the list with the header at 0, or -1 when nothing matched. Any change puts a
    // Modificato header first, with n.file counting the lines below it.
    for (const auto& c : cases) {
        const TElencoUpdate update = AggiornaRigaElenco(list, QLatin1String(c.Name),
                                                        QLatin1String(c.Entry), Author, Later());
        EXPECT_EQ(update.Change, c.Change) << c.Name;
        EXPECT_EQ(update.Position, c.Position) << c.Name;
        EXPECT_EQ(update.Lines, c.Lines) << c.Name;
    }
}

TEST(ElencoFormat, BytesAreAnsiWithCrLfAndNoByteOrderMark)
{
    // Every line, the last one too, ends with CR LF, and è and ù each become one byte.
    const QByteArray bytes = ElencoFileBytes(
        {QStringLiteral("; c"), QStringLiteral(u"caffè\\più.txt\t2024-03-11 17:45:02")});
    EXPECT_EQ(bytes, QByteArray("; c\r\ncaff\xE8\\pi\xF9.txt\t2024-03-11 17:45:02\r\n"));
}
