#include "platform/FileAttributes.h"
#include "platform/FileMove.h"
#include "platform/FileTimes.h"
#include "platform/FolderCursor.h"
#include "platform/InternetState.h"
#include "platform/ProcessStart.h"
#include "platform/Session.h"

#include "support/RestrictedAccess.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// The expectations encode the mapping: a name starting with a dot is hidden, files carry archive
// while folders carry directory instead, and a missing owner write bit adds read-only.
TEST(FileAttributes, MapTheWindowsBits)
{
    TTestFolder folder;
    const QString plain = folder.WriteFile(QStringLiteral("plain.txt"), "x");
    const QString hidden = folder.WriteFile(QStringLiteral(".hidden"), "x");
    const QString readOnly = folder.WriteFile(QStringLiteral("ro.txt"), "x");
    // Only owner read remains, so the missing write permission is what must show up as faReadOnly.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    const QString sub = folder.FilePath(QStringLiteral(".sub"));
    QDir().mkpath(sub);
    const QString dangling = folder.FilePath(QStringLiteral("dangling"));
    // The link points at a name never created, so the link exists while its target does not; it is
    // still expected to report archive.
    ASSERT_TRUE(QFile::link(folder.FilePath(QStringLiteral("gone")), dangling));
    // -1 marks a path that does not exist, including the empty path.
    const std::pair<QString, int> cases[] = {
        {plain, faArchive},
        {hidden, faHidden | faArchive},
        {readOnly, faReadOnly | faArchive},
        {sub, faHidden | faDirectory},
        {dangling, faArchive},
        {folder.FilePath(QStringLiteral("none")), -1},
        {QString(), -1},
    };
    // Streaming the path names the failing case in the report.
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(PlatformFileAttributes(path), expected) << path.toStdString();
}

TEST(FileTimes, CreationTimeIsRecordedOrFallsBackToTheLastWrite)
{
    TTestFolder folder;
    const QString path = folder.WriteFile(QStringLiteral("new.txt"), "x");
    const TDateTime now = DateTimeFromQDateTime(QDateTime::currentDateTime());
    // The file was just written, so the answer lies within a minute of now whether a creation time
    // is recorded or the last write time stands in.
    EXPECT_NEAR(PlatformGetFileCreationTime(path), now, 60 * OneSecond);
    EXPECT_NEAR(PlatformGetFileCreationTime(folder.Path()), now, 60 * OneSecond);
    // A missing file answers 0 rather than failing.
    EXPECT_EQ(PlatformGetFileCreationTime(folder.FilePath(QStringLiteral("none"))), 0);
}

TEST(FileMove, CrossesFileSystemsKeepingTheDate)
{
    TTestFolder folder;
    QTemporaryDir shm(QStringLiteral("/dev/shm/covastro-XXXXXX"));
    struct stat a
    {
    }, b{};
    // Equal st_dev values mean both folders share one file system, so no cross-file-system move
    // could be tried.
    if (!shm.isValid() || ::stat(QFile::encodeName(folder.Path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(shm.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    const QString from = folder.WriteFile(QStringLiteral("f.txt"), "payload");
    // A leap day just before midnight, in whole seconds, so a date shifted by the move would show.
    const TDateTime when = EncodeDateTime(2024, 2, 29, 23, 59, 58);
    ASSERT_TRUE(PlatformSetFileLastWriteTime(from, when));
    const QString to = shm.path() + QStringLiteral("/f.txt");
    EXPECT_TRUE(PlatformMoveFile(from, to));
    EXPECT_FALSE(QFile::exists(from));
    // A millisecond tolerance means the move must carry the old write time over, not stamp a new
    // one.
    EXPECT_NEAR(PlatformGetFileLastWriteTime(to), when, OneSecond / 1000);
    QFile moved(to);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "payload");
    // Folders move only within one file system.
    QDir().mkpath(folder.FilePath(QStringLiteral("d")));
    EXPECT_FALSE(
        PlatformMoveFile(folder.FilePath(QStringLiteral("d")), shm.path() + QStringLiteral("/d")));
    // The refused folder move leaves the source where it was.
    EXPECT_TRUE(QFileInfo(folder.FilePath(QStringLiteral("d"))).isDir());
}

TEST(ProcessStart, AnswersWithTheShellCodes)
{
    TTestFolder folder;
    const QString notExecutable = folder.WriteFile(QStringLiteral("prog"), "data");
    QFile::setPermissions(notExecutable, QFileDevice::WriteOwner);
    const QString script = folder.WriteFile(QStringLiteral("s.sh"), "exit 0\n");
    // A missing path and an unknown name both give ShellErrorFileNotFound; the name true.exe and a
    // shell script are expected to start.
    const std::pair<QString, int> cases[] = {
        {folder.FilePath(QStringLiteral("missing")), ShellErrorFileNotFound},
        {QStringLiteral("covastro-no-such-program.exe"), ShellErrorFileNotFound},
        {QStringLiteral("true.exe"), ShellStarted},
        {script, ShellStarted},
    };
    for (const auto& [file, expected] : cases) {
        const TProcessOutcome outcome =
            PlatformShellExecuteAndWait({QStringLiteral("open"), file, {}, {}}, {});
        EXPECT_EQ(outcome.ShellResult, expected) << file.toStdString();
        // Results above 32 mean the program started, as with ShellExecute, and only then is an
        // exit code expected.
        EXPECT_EQ(outcome.ExitCode.has_value(), expected > 32);
    }
    // The answer is reduced to an int so that it can come back from the child run by
    // RunAsUnprivilegedUser.
    const auto denied = [&] {
        return PlatformShellExecute({QStringLiteral("open"), notExecutable, {}, {}}) ==
                       ShellErrorAccessDenied
                   ? 1
                   : 0;
    };
    // A user who is not root is refused by the file's permissions directly.
    if (::geteuid() != 0) {
        EXPECT_EQ(denied(), 1);
        return;
    }
    // Root may read any file: the refusal is asked of a child as another user.
    OpenPathToEveryone(folder.Path());
    // An empty optional means the child could not be run at all.
    const std::optional<int> deniedToOthers = RunAsUnprivilegedUser(denied);
    ASSERT_TRUE(deniedToOthers.has_value());
    EXPECT_EQ(*deniedToOthers, 1);
}

TEST(SessionQueries, TestsCanFixTheAnswers)
{
    for (const bool answer : {true, false}) {
        SetInteractiveSessionForTesting(answer);
        SetInternetConnectedForTesting(answer);
        EXPECT_EQ(IsInteractiveSession(), answer);
        EXPECT_EQ(IsInternetConnected(), answer);
    }
    // nullopt removes the fixed answers, so real detection applies again.
    SetInteractiveSessionForTesting(std::nullopt);
    SetInternetConnectedForTesting(std::nullopt);
    const QByteArray saved = qgetenv("DISPLAY");
    // With DISPLAY set the session must count as interactive; the old value is put back
    // afterwards, or the variable is unset if it was empty.
    qputenv("DISPLAY", ":0");
    EXPECT_TRUE(IsInteractiveSession());
    if (saved.isEmpty())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", saved);
}

TEST(FolderCursor, DatesAndRemovesFilesButNeverFoldersOrThroughLinks)
{
    TTestFolder folder;
    const QString file = folder.WriteFile(QStringLiteral("d/f.txt"), "x");
    QDir().mkpath(folder.FilePath(QStringLiteral("d/sub")));
    // e is a link to the folder d, so e/f.txt names the same file by a path through a link.
    ASSERT_TRUE(
        QFile::link(folder.FilePath(QStringLiteral("d")), folder.FilePath(QStringLiteral("e"))));
    TFolderCursor cursor;
    EXPECT_NEAR(cursor.RegularFileLastWriteTime(file), PlatformGetFileLastWriteTime(file),
                OneSecond / 1000);
    // A folder answers 0, the same as a missing file.
    EXPECT_EQ(cursor.RegularFileLastWriteTime(folder.FilePath(QStringLiteral("d/sub"))), 0);
    EXPECT_EQ(cursor.RegularFileLastWriteTime(folder.FilePath(QStringLiteral("d/none"))), 0);
    EXPECT_FALSE(cursor.RemoveFile(folder.FilePath(QStringLiteral("d/sub"))));
    // A folder that is a link is not entered, so nothing goes through it.
    EXPECT_EQ(cursor.RegularFileLastWriteTime(folder.FilePath(QStringLiteral("e/f.txt"))), 0);
    EXPECT_FALSE(cursor.RemoveFile(folder.FilePath(QStringLiteral("e/f.txt"))));
    // The refused removal through the link left the real file in place.
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(cursor.RemoveFile(file));
    EXPECT_FALSE(QFile::exists(file));
    // Removing the file left its sibling folder standing.
    EXPECT_TRUE(QFileInfo(folder.FilePath(QStringLiteral("d/sub"))).isDir());
}
