/*
 * Checks EliminaFileVecchi, which removes files older than a number of days from a folder and
 * returns how many entries it removed. It can also search subfolders and remove empty folder
 * trees, and it stops at a time limit. Its arguments are the folder, the mask, whether to search
 * subfolders, the age in days, whether to remove empty folders and the time limit in seconds. A
 * scoped clock makes file ages predictable, and some tests swap in a clock that advances at every
 * reading to reach the timing paths. Results are also checked through the trace lines.
 */
#include "files/EliminaFileVecchi.h"
#include "platform/FileTimes.h"

#include "support/RestrictedAccess.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The clock stands 40 days after the real now, so folders made by the test are 40 days old
// by their creation time; files are dated relative to that clock.
class EliminaFileVecchiTest : public ::testing::Test
{
protected:
    EliminaFileVecchiTest() : Clock(RealNow() + 40) {}

    static TDateTime RealNow() { return DateTimeFromQDateTime(QDateTime::currentDateTime()); }

    // Dates are set against Now(), the clock the cleanup reads, not against real time, so
    // FileAged(x, 31) makes x 31 days old to the cleanup.
    QString FileAged(const QString& relative, double days)
    {
        const QString path = Folder.WriteFile(relative, "x");
        EXPECT_TRUE(PlatformSetFileLastWriteTime(path, Now() - days));
        return path;
    }

    // exists() is false for a dangling link, so links are checked separately to count them as
    // present.
    bool Present(const QString& relative) const
    {
        return QFileInfo::exists(Folder.FilePath(relative)) ||
               QFileInfo(Folder.FilePath(relative)).isSymLink();
    }

    TTestFolder Folder;
    TScopedClock Clock;
};

} // namespace

TEST_F(EliminaFileVecchiTest, RemovesOnlyFilesOlderThanTheAge)
{
    FileAged(QStringLiteral("old.txt"), 31);
    FileAged(QStringLiteral("young.txt"), 29);
    FileAged(QStringLiteral("sub/old.txt"), 31);
    TTraceCapture trace;
    // Age 30 without subfolders: only old.txt, at 31 days, goes. At 29 days young.txt is too
    // young, and sub/old.txt is never searched. The summary trace counts two files in all.
    EXPECT_EQ(EliminaFileVecchi(Folder.Path(), QStringLiteral("*.*"), false, 30, false, -1), 1);
    EXPECT_FALSE(Present(QStringLiteral("old.txt")));
    EXPECT_TRUE(Present(QStringLiteral("young.txt")));
    EXPECT_TRUE(Present(QStringLiteral("sub/old.txt")));
    EXPECT_TRUE(trace.Contains(QStringLiteral("> TFindFile.SearchForFiles \"") + Folder.Path() +
                               QStringLiteral("/*.*\" Tempo impiegato: ")));
    EXPECT_TRUE(trace.Contains(QStringLiteral("EliminaFileVecchi, eliminati 1 file vecchi su 2 "
                                              "file totali da \"") +
                               Folder.Path() + QStringLiteral("/*.*\".  Tempo impiegato: ")));
}

TEST_F(EliminaFileVecchiTest, EmptyMaskMeansEveryFileAndSubfoldersAreSearchedWhenAsked)
{
    FileAged(QStringLiteral("a.log"), 1);
    FileAged(QStringLiteral("b.txt"), 1);
    FileAged(QStringLiteral("x/y/c.dat"), 1);
    FileAged(QStringLiteral("x/keep.dat"), 0.25);
    // An empty mask takes every file, and a trailing slash on the folder is accepted. With 0.5
    // days the three 1-day files go and the 6-hour one stays. The emptied x/y stays because
    // removing empty folders was not asked for.
    EXPECT_EQ(EliminaFileVecchi(Folder.Path() + QLatin1Char('/'), QString(), true, 0.5, false, -1),
              3);
    EXPECT_TRUE(Present(QStringLiteral("x/keep.dat")));
    EXPECT_TRUE(Present(QStringLiteral("x/y")));
}

TEST_F(EliminaFileVecchiTest, OldEmptyFolderTreesGoOnlyWithSubfolders)
{
    QDir().mkpath(Folder.FilePath(QStringLiteral("t/u/v")));
    QDir().mkpath(Folder.FilePath(QStringLiteral("full")));
    FileAged(QStringLiteral("full/young.txt"), 1);
    // Removing empty folders is asked for, but without subfolders nothing below the folder is
    // touched.
    EXPECT_EQ(EliminaFileVecchi(Folder.Path(), QStringLiteral("*.*"), false, 30, true, -1), 0);
    EXPECT_TRUE(Present(QStringLiteral("t/u/v")));
    TTraceCapture trace;
    // With subfolders, t, t/u and t/u/v are empty and 40 days old by creation, so all three go.
    // full keeps its young file and stays.
    EXPECT_EQ(EliminaFileVecchi(Folder.Path(), QStringLiteral("*.*"), true, 30, true, -1), 3);
    // One file found, then the young file and the four folders of the folder pass.
    EXPECT_TRUE(trace.Contains(QStringLiteral("eliminati 3 file vecchi su 6 file totali")));
    EXPECT_FALSE(Present(QStringLiteral("t")));
    EXPECT_TRUE(Present(QStringLiteral("full/young.txt")));
}

TEST_F(EliminaFileVecchiTest, LinksAreRemovedAsLinksAndNeverFollowed)
{
    TTestFolder outside;
    const QString target = outside.WriteFile(QStringLiteral("precious/data.txt"), "x");
    ASSERT_TRUE(PlatformSetFileLastWriteTime(target, Now() - 100));
    ASSERT_TRUE(QFile::link(outside.FilePath(QStringLiteral("precious")),
                            Folder.FilePath(QStringLiteral("dirlink"))));
    ASSERT_TRUE(QFile::link(target, Folder.FilePath(QStringLiteral("filelink.txt"))));
    ASSERT_TRUE(QFile::link(Folder.FilePath(QStringLiteral("gone")),
                            Folder.FilePath(QStringLiteral("dangling.txt"))));
    // Links to folders are not followed: dirlink stays a link and the file behind it remains.
    // filelink.txt, whose target is 100 days old, is the one entry removed, and only the link
    // goes.
    EXPECT_EQ(EliminaFileVecchi(Folder.Path(), QString(), true, 30, true, -1), 1);
    EXPECT_FALSE(Present(QStringLiteral("filelink.txt")));
    EXPECT_TRUE(QFileInfo(Folder.FilePath(QStringLiteral("dirlink"))).isSymLink());
    // A dangling link has no date, so it is never taken for old.
    EXPECT_TRUE(Present(QStringLiteral("dangling.txt")));
    EXPECT_TRUE(QFile::exists(target));
}

TEST_F(EliminaFileVecchiTest, MissingEmptyOrUnwritableFoldersDeleteNothing)
{
    // An empty folder name and a missing folder both delete nothing, even at age 0.
    EXPECT_EQ(EliminaFileVecchi(QString(), QString(), true, 0, true, -1), 0);
    EXPECT_EQ(
        EliminaFileVecchi(Folder.FilePath(QStringLiteral("none")), QString(), true, 0, true, -1),
        0);
    const QString target = Folder.FilePath(QStringLiteral("ro"));
    const TDateTime old = Now() - 100;
    // The callback puts a 100-day-old file in the folder before the folder is made read-only.
    TReadOnlyFolder readOnly(target, [old](const QString& path) {
        const QString file = path + QStringLiteral("/old.txt");
        QFile(file).open(QIODevice::WriteOnly);
        PlatformSetFileLastWriteTime(file, old);
    });
    // Problem() is non-empty when the folder could not be made read-only, and the test then proves
    // nothing.
    if (!readOnly.Problem().isEmpty())
        GTEST_SKIP() << "no read-only folder: " << readOnly.Problem().toStdString();
    EXPECT_EQ(EliminaFileVecchi(target, QString(), true, 30, true, -1), 0);
    EXPECT_TRUE(Present(QStringLiteral("ro/old.txt")));
}

TEST_F(EliminaFileVecchiTest, TimeLimitStopsTheCleanup)
{
    for (int n = 0; n < 6; ++n)
        FileAged(QStringLiteral("f%1.txt").arg(n), 10);
    // Every look at the clock is one second later.
    auto now = std::make_shared<TDateTime>(Now());
    // Each reading moves the clock one second, so the 3-second limit is passed after a few
    // readings and some of the six 10-day-old files stay.
    SetClockForTesting([now] { return *now += OneSecond; });
    TTraceCapture trace;
    const int deleted = EliminaFileVecchi(Folder.Path(), QString(), false, 1, false, 3);
    // Puts back a clock 40 days ahead of real time, as the fixture had.
    SetClockForTesting([this] { return RealNow() + 40; });
    EXPECT_GT(deleted, 0);
    EXPECT_LT(deleted, 6);
    EXPECT_TRUE(trace.Contains(
        QStringLiteral("Interruzione della eliminazione file vecchi per supero tempo 3 sec")));
}

TEST_F(EliminaFileVecchiTest, ALongRunWithNothingDeletedIsTraced)
{
    FileAged(QStringLiteral("young.txt"), 0);
    auto now = std::make_shared<TDateTime>(Now());
    SetClockForTesting([now] { return *now += OneSecond; });
    TTraceCapture trace;
    // Nothing is old enough to go, yet the advancing clock makes the run look long, and that gets
    // its own trace line.
    EXPECT_EQ(EliminaFileVecchi(Folder.Path(), QString(), false, 30, false, -1), 0);
    SetClockForTesting([this] { return RealNow() + 40; });
    EXPECT_TRUE(trace.Contains(QStringLiteral(
        "EliminaFileVecchi, nessun file eliminato. Però tempo lungo per 1 file totali. "
        "Tempo impiegato: ")));
}
