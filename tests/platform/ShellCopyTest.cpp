#include "platform/ShellCopy.h"
#include "platform/FileTimes.h"

#include "support/RestrictedAccess.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // The "<missing>" marker makes an absent file differ from any expected content, including
    // empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every entry below root, relative, links and hidden ones included, sorted.
QStringList Tree(const QString& root)
{
    QStringList entries;
    // Hidden and System include dot files and links; without FollowSymlinks the iterator lists a
    // link but not what lies behind it.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next().mid(root.size() + 1);
    entries.sort();
    return entries;
}

class ShellCopyTest : public ::testing::Test
{
protected:
    ShellCopyTest()
    {
        Source = Folder.FilePath(QStringLiteral("src"));
        Folder.WriteFile(QStringLiteral("src/a.txt"), "a");
        Folder.WriteFile(QStringLiteral("src/sub dir/b $x\\y.dat"), "b");
        Folder.WriteFile(QStringLiteral("src/.hidden"), "h");
        Script = Folder.WriteFile(QStringLiteral("src/run.sh"), "exit 0\n");
        // Owner read, write and execute, so the copy can be checked for keeping the executable
        // bit.
        QFile::setPermissions(Script, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        EXPECT_TRUE(
            PlatformSetFileLastWriteTime(Folder.FilePath(QStringLiteral("src/a.txt")), Published));
    }

    const TDateTime Published = EncodeDateTime(2024, 3, 11, 17, 45, 2);
    TTestFolder Folder;
    QString Source;
    QString Script;
};

} // namespace

TEST_F(ShellCopyTest, AFolderCopiedToANewNameBecomesThatFolder)
{
    const QString target = Folder.FilePath(QStringLiteral("src.old-1"));
    // The target does not exist, so the copy takes its name instead of going inside.
    EXPECT_TRUE(PlatformShellCopy(Source, target));
    EXPECT_EQ(Tree(target), Tree(Source));
    EXPECT_EQ(ReadAll(target + QStringLiteral("/sub dir/b $x\\y.dat")), "b");
    EXPECT_NEAR(PlatformGetFileLastWriteTime(target + QStringLiteral("/a.txt")), Published,
                OneSecond / 1000);
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/run.sh")).isExecutable());
}

TEST_F(ShellCopyTest, AFolderCopiedToAnExistingFolderGoesInside)
{
    const QString target = Folder.FilePath(QStringLiteral("dest"));
    QDir().mkpath(target);
    // The target already exists, so even with a trailing slash on the source the copy lands as
    // dest/src.
    EXPECT_TRUE(PlatformShellCopy(Source + QLatin1Char('/'), target));
    EXPECT_EQ(Tree(target + QStringLiteral("/src")), Tree(Source));
}

TEST_F(ShellCopyTest, ContentsReplaceOlderFilesAndLeaveNoTemporaries)
{
    const QString target = Folder.FilePath(QStringLiteral("server"));
    Folder.WriteFile(QStringLiteral("server/a.txt"), "old and longer");
    Folder.WriteFile(QStringLiteral("server/keep.txt"), "k");
    EXPECT_TRUE(PlatformShellCopy(Source + QStringLiteral("/*.*"), target));
    EXPECT_EQ(ReadAll(target + QStringLiteral("/a.txt")), "a");
    EXPECT_EQ(ReadAll(target + QStringLiteral("/keep.txt")), "k");
    QStringList expected = Tree(Source) << QStringLiteral("keep.txt");
    expected.sort();
    EXPECT_EQ(Tree(target), expected);
}

TEST_F(ShellCopyTest, LinksAreCopiedAsLinksAndNeverFollowed)
{
    TTestFolder outside;
    outside.WriteFile(QStringLiteral("big/data.bin"), "outside");
    ASSERT_TRUE(QFile::link(outside.FilePath(QStringLiteral("big")),
                            Folder.FilePath(QStringLiteral("src/to-outside"))));
    // This link leads back to the source, so following links would never end.
    ASSERT_TRUE(QFile::link(Source, Folder.FilePath(QStringLiteral("src/sub dir/loop"))));
    const QString target = Folder.FilePath(QStringLiteral("copy"));
    EXPECT_TRUE(PlatformShellCopy(Source, target));
    const QFileInfo link(target + QStringLiteral("/to-outside"));
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), outside.FilePath(QStringLiteral("big")));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/sub dir/loop")).isSymLink());
    // The copy holds the links themselves and nothing reached through them.
    EXPECT_EQ(Tree(target), Tree(Source));
    // The copied link still points at the original source; it is not rewritten to the copy.
    EXPECT_EQ(QFileInfo(target + QStringLiteral("/sub dir/loop")).symLinkTarget(), Source);
}

TEST_F(ShellCopyTest, RefusesToCopyAFolderIntoItself)
{
    // The target lies inside the source, in both the folder form and the contents form.
    EXPECT_FALSE(PlatformShellCopy(Source, Source + QStringLiteral("/sub dir")));
    EXPECT_FALSE(
        PlatformShellCopy(Source + QStringLiteral("/*.*"), Source + QStringLiteral("/in")));
    EXPECT_FALSE(QFileInfo::exists(Source + QStringLiteral("/in")));
    // A missing source also fails.
    EXPECT_FALSE(PlatformShellCopy(Folder.FilePath(QStringLiteral("none")),
                                   Folder.FilePath(QStringLiteral("x"))));
}

TEST_F(ShellCopyTest, AReadOnlyTargetFailsWithoutHalfWrittenFiles)
{
    const QString target = Folder.FilePath(QStringLiteral("ro"));
    // The callback puts an installed a.txt in place before the folder is made read-only; Problem
    // is non-empty when that cannot be arranged.
    TReadOnlyFolder readOnly(target, [](const QString& path) {
        QFile file(path + QStringLiteral("/a.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("installed");
    });
    if (!readOnly.Problem().isEmpty())
        GTEST_SKIP() << "no read-only folder: " << readOnly.Problem().toStdString();
    TTraceCapture trace;
    EXPECT_FALSE(PlatformShellCopy(Source + QStringLiteral("/*.*"), target));
    EXPECT_EQ(ReadAll(target + QStringLiteral("/a.txt")), "installed");
    EXPECT_EQ(Tree(target), QStringList{QStringLiteral("a.txt")});
    // The failure is written to the trace with the copy error prefix.
    EXPECT_TRUE(trace.Contains(QStringLiteral("*** Copia: ")));
}

TEST(RemoveTree, RemovesTreesButOnlyTheLinkOfALinkedFolder)
{
    TTestFolder folder;
    TTestFolder outside;
    const QString kept = outside.WriteFile(QStringLiteral("precious.txt"), "p");
    folder.WriteFile(QStringLiteral("tree/a/b/c.txt"), "c");
    ASSERT_TRUE(QFile::link(outside.Path(), folder.FilePath(QStringLiteral("tree/a/link"))));
    ASSERT_TRUE(QFile::link(outside.Path(), folder.FilePath(QStringLiteral("alone"))));
    // Removing a linked folder removes only the link, and the outside folder keeps its file.
    EXPECT_TRUE(PlatformRemoveTree(folder.FilePath(QStringLiteral("alone"))));
    EXPECT_TRUE(PlatformRemoveTree(folder.FilePath(QStringLiteral("tree"))));
    EXPECT_TRUE(Tree(folder.Path()).isEmpty());
    EXPECT_EQ(ReadAll(kept), "p");
    // A path that never existed counts as removed, while an empty path fails.
    EXPECT_TRUE(PlatformRemoveTree(folder.FilePath(QStringLiteral("never-there"))));
    EXPECT_FALSE(PlatformRemoveTree(QString()));
}
