/*
 * Tests MakePrivateFolder, which creates each level of a relative path below a base and leaves it
 * with mode 0700. It refuses to pass through links, files or folders owned by another user. ModeOf
 * reads a path's own permission bits so the checks can inspect each level.
 */
#include "platform/PrivateFolder.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat reads the path itself, not a link's target; masking with 07777 keeps only the permission
// bits and drops the type bits.
mode_t ModeOf(const QString& path)
{
    struct stat info
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

TEST(MakePrivateFolder, EveryLevelBelowTheBaseBecomesTheOwnersAlone)
{
    const TTestFolder folder;
    QDir().mkpath(folder.FilePath(QStringLiteral("a")));
    ::chmod(QFile::encodeName(folder.FilePath(QStringLiteral("a"))).constData(), 0777);
    // This call passes the base with a trailing slash; the repeat below passes it without, so both
    // forms must work.
    ASSERT_TRUE(MakePrivateFolder(folder.Path() + QLatin1Char('/'), QStringLiteral("a/b/c")));
    for (const char* level : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(ModeOf(folder.FilePath(QLatin1String(level))), mode_t(0700)) << level;
    EXPECT_TRUE(MakePrivateFolder(folder.Path(), QStringLiteral("a/b/c"))); // again: no change
}

TEST(MakePrivateFolder, LinksFilesAndOtherUsersFoldersAreRefused)
{
    const TTestFolder folder;
    QDir().mkpath(folder.FilePath(QStringLiteral("elsewhere")));
    QFile::link(folder.FilePath(QStringLiteral("elsewhere")),
                folder.FilePath(QStringLiteral("link")));
    folder.WriteFile(QStringLiteral("file"), "x");
    EXPECT_FALSE(MakePrivateFolder(folder.Path(), QStringLiteral("link/sub")));
    // The refusal created nothing in the link's target.
    EXPECT_FALSE(QFile::exists(folder.FilePath(QStringLiteral("elsewhere/sub"))));
    EXPECT_FALSE(MakePrivateFolder(folder.Path(), QStringLiteral("file/sub")));

    const QString theirs = folder.FilePath(QStringLiteral("theirs"));
    QDir().mkpath(theirs);
    // Giving the folder to another user's id needs root, so the test is skipped otherwise.
    if (::chown(QFile::encodeName(theirs).constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "no right to give a folder to another user";
    EXPECT_FALSE(MakePrivateFolder(folder.Path(), QStringLiteral("theirs/sub")));
    EXPECT_FALSE(QFile::exists(theirs + QStringLiteral("/sub")));
}
