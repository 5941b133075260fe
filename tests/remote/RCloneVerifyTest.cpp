/*
 * Tests two steps: reading an rclone listing into files with times, and comparing a source list
 * with a target list to find files that are missing or older in the target.
 */
#include "remote/RCloneVerify.h"
#include "remote/RCloneScript.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

TDateTime At(int day, int hour, int minute, int second)
{
    return EncodeDateTime(2024, 3, day, hour, minute, second);
}

} // namespace

TEST(ParseRCloneListing, FilesWithTimesFoldersAndOtherLinesSkipped)
{
    // Lines have the form time;path. A path ending in '/' is a folder and is skipped, and lines of
    // another shape (a notice, an empty name, a date with slashes) are skipped without a message.
    const TInfoFileListing listing =
        ParseRCloneListing(QStringLiteral("2024-03-11 17:45:02;Covastro.exe\r\n"
                                          "2024-03-10 08:00:00;Bin/\n"
                                          "2024-03-10 08:01:09;Bin/lib one.dll\n"
                                          "NOTICE: something rclone said\n"
                                          "2024-03-10 08:01:09;\n"
                                          "2024/03/10 08:01:09;wrong shape\n"));
    EXPECT_EQ(listing.Code, 0);
    EXPECT_TRUE(listing.Messages.isEmpty());
    ASSERT_EQ(listing.Files.size(), 2);
    EXPECT_EQ(listing.Files.at(0).nome_rel, QStringLiteral("Covastro.exe"));
    EXPECT_DOUBLE_EQ(listing.Files.at(0).dtoModifica, At(11, 17, 45, 2));
    EXPECT_EQ(listing.Files.at(1).nome_rel, QStringLiteral("Bin/lib one.dll"));
    EXPECT_DOUBLE_EQ(listing.Files.at(1).dtoModifica, At(10, 8, 1, 9));
}

TEST(ParseRCloneListing, UnreadableTimeStopsTheReading)
{
    const TScopedFormatSettings italian;
    const char* lines[] = {"2024-03-11 1x:45:02;a.exe", "2024-03-11 17:45:99;a.exe",
                           "2024-13-11 17:45:02;a.exe"};
    // A line of the right shape with an impossible time stops the reading. Files before it are
    // kept, those after it are not, and the line goes into the single message.
    for (const char* bad : lines) {
        const TInfoFileListing listing = ParseRCloneListing(
            QStringLiteral("2024-03-11 17:45:02;first.exe\n") + QLatin1String(bad) +
            QStringLiteral("\n2024-03-11 17:45:02;after.exe\n"));
        EXPECT_EQ(listing.Code, SincroListingBadTime) << bad;
        EXPECT_EQ(listing.Messages,
                  QStringList{QStringLiteral("Riga di log con orario non valido: ") +
                              QLatin1String(bad)});
        ASSERT_EQ(listing.Files.size(), 1) << bad;
        EXPECT_EQ(listing.Files.at(0).nome_rel, QStringLiteral("first.exe"));
    }
}

TEST(ConfrontaElenchiFile, MissingAndOlderCopiesAreReported)
{
    const QList<REC_Info_File> source = {
        {QStringLiteral("a.exe"), At(11, 12, 0, 0)},
        {QStringLiteral("Bin/B.dll"), At(11, 12, 0, 0)},
        {QStringLiteral("c.dat"), At(11, 12, 0, 0)},
        {QStringLiteral("d.dat"), At(11, 12, 0, 0)},
        {QStringLiteral("e.dat"), At(11, 12, 0, 0)},
    };
    const QList<REC_Info_File> target = {
        {QStringLiteral("BIN\\b.dll"), At(11, 11, 59, 57)}, // 3 seconds older: the same
        {QStringLiteral("c.dat"), At(11, 11, 59, 56)},      // 4 seconds older
        {QStringLiteral("d.dat"), At(12, 0, 0, 0)},         // newer: not reported
        {QStringLiteral("only-here.dat"), At(1, 0, 0, 0)},  // extra files are not reported
        {QStringLiteral("e.dat"), At(11, 12, 0, 0)},
    };
    // Names match ignoring case and the kind of slash. A target up to 3 seconds older counts as
    // the same, while one 4 seconds older is reported for replacing. A newer copy or a file found
    // only in the target is not reported, and the output follows the source order.
    const TArr_Operazione_File operations = ConfrontaElenchiFile(source, target);
    ASSERT_EQ(operations.size(), 2);
    EXPECT_EQ(operations.at(0).operazione, TOperazione_File::tofDaAggiungere);
    EXPECT_EQ(operations.at(0).path_rel_orig, QStringLiteral("a.exe"));
    EXPECT_EQ(operations.at(1).operazione, TOperazione_File::tofDaSostituire);
    EXPECT_EQ(operations.at(1).path_rel_dest, QStringLiteral("c.dat"));
    EXPECT_DOUBLE_EQ(operations.at(1).dtoModificaDest, At(11, 11, 59, 56));

    const TScopedFormatSettings italian;
    // The messages print both times in the Italian format, source time first.
    EXPECT_EQ(OperationMessages(operations),
              (QStringList{QStringLiteral("Non e' stato aggiunto il file \"a.exe\""),
                           QStringLiteral("Non e' stato sostituto il file \"c.dat\". Da "
                                          "11/03/2024 12:00:00 a 11/03/2024 11:59:56")}));
}
