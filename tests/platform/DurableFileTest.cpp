/*
 * Tests the platform file helpers for durable replacement of files. Temporary copies have a name
 * rule of their own; a copy lands beside its target and keeps the source's bytes, time and mode. A
 * failed copy leaves nothing and reports why, and leftovers are removed by a tree walk that does
 * not follow links. Further tests cover syncing a file, a folder or a list of files and reporting
 * the first failure.
 */
#include "platform/DurableFile.h"
#include "platform/FileTimes.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

// A temporary is a hidden name: a dot, a non-empty name, ".copia-", then exactly six letters or
// digits and nothing after.
TEST(CopyTemporary, OnlyTheCopysOwnNamesAreTemporaries)
{
    const struct
    {
        const char* Name;
        bool Temporary;
    } cases[] = {
        {".a.dll.copia-Ab3xYz", true},
        {".sub dir name.copia-000000", true},
        {"..copia-abcdef", false},     // no name before the suffix
        {"a.dll.copia-Ab3xYz", false}, // not hidden
        {".a.dll.copia-Ab3xY", false}, // five characters
        {".a.dll.copia-Ab3xYz.txt", false},
        {".a.dll.copia-Ab-xYz", false},
        {".config", false},
        {"ElencoFileDisponibili.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlatformIsCopyTemporary(QString::fromUtf8(c.Name)), c.Temporary) << c.Name;
}

// The copy gets a temporary name in the target's folder, and the target path itself is never
// created. The write time must match within OneSecond / 100, and the permission bits 0750 are
// compared through st_mode & 07777.
TEST(CopyTemporary, ACopyKeepsBytesTimeAndModeBesideItsTarget)
{
    TTestFolder folder;
    const QString source = folder.WriteFile(QStringLiteral("src/a.bin"), "contenuto");
    const TDateTime published = EncodeDateTime(2024, 2, 20, 16, 30, 0);
    ASSERT_TRUE(PlatformSetFileLastWriteTime(source, published));
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0750), 0);
    QDir().mkpath(folder.FilePath(QStringLiteral("dst")));

    const TTemporaryCopy copy =
        PlatformCopyToTemporary(source, folder.FilePath(QStringLiteral("dst/a.bin")));

    ASSERT_FALSE(copy.Path.isEmpty()) << copy.Error.toStdString();
    EXPECT_EQ(QFileInfo(copy.Path).path(), folder.FilePath(QStringLiteral("dst")));
    EXPECT_TRUE(PlatformIsCopyTemporary(QFileInfo(copy.Path).fileName()));
    QFile copied(copy.Path);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("contenuto"));
    EXPECT_NEAR(PlatformGetFileLastWriteTime(copy.Path), published, OneSecond / 100);
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(copy.Path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    EXPECT_FALSE(QFile::exists(folder.FilePath(QStringLiteral("dst/a.bin"))));
}

// The error starts with "lettura: ", which marks a failed read of the source. The destination
// folder, hidden entries included, must stay empty.
TEST(CopyTemporary, AMissingSourceLeavesNothingAndSaysWhy)
{
    TTestFolder folder;
    QDir().mkpath(folder.FilePath(QStringLiteral("dst")));
    const TTemporaryCopy copy = PlatformCopyToTemporary(folder.FilePath(QStringLiteral("missing")),
                                                        folder.FilePath(QStringLiteral("dst/a")));
    EXPECT_TRUE(copy.Path.isEmpty());
    EXPECT_TRUE(copy.Error.startsWith(QStringLiteral("lettura: "))) << copy.Error.toStdString();
    EXPECT_TRUE(QDir(folder.FilePath(QStringLiteral("dst")))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

// The root is passed with a trailing slash, yet the removed paths come back with single slashes.
// The walk enters the real subfolder "sub" but not the link to "altrove", and hidden names outside
// the rule are left alone.
TEST(CopyTemporary, LeftoversAreRemovedInEveryFolderButNotThroughLinks)
{
    TTestFolder folder;
    const QString root = folder.FilePath(QStringLiteral("prog"));
    folder.WriteFile(QStringLiteral("prog/a.dll"), "a");
    folder.WriteFile(QStringLiteral("prog/.a.dll.copia-Qw12Er"), "mezzo");
    folder.WriteFile(QStringLiteral("prog/sub/.b.exe.copia-000001"), "mezzo");
    folder.WriteFile(QStringLiteral("prog/sub/.nascosto"), "resta");
    folder.WriteFile(QStringLiteral("altrove/.c.dll.copia-ZZZZZZ"), "non suo");
    ASSERT_TRUE(QFile::link(folder.FilePath(QStringLiteral("altrove")),
                            root + QStringLiteral("/collegamento")));

    QStringList removed = PlatformRemoveCopyTemporaries(root + QLatin1Char('/'));
    removed.sort();

    EXPECT_EQ(removed, (QStringList{root + QStringLiteral("/.a.dll.copia-Qw12Er"),
                                    root + QStringLiteral("/sub/.b.exe.copia-000001")}));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/a.dll")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/sub/.nascosto")));
    EXPECT_TRUE(QFile::exists(folder.FilePath(QStringLiteral("altrove/.c.dll.copia-ZZZZZZ"))));
}

// A file cannot be synced as a folder, and a missing path fails.
TEST(DurableFile, SyncAnswersWhetherThePathCouldBeSynced)
{
    TTestFolder folder;
    const QString file = folder.WriteFile(QStringLiteral("a"), "a");
    EXPECT_TRUE(PlatformSyncFile(file));
    EXPECT_TRUE(PlatformSyncFolder(folder.Path()));
    EXPECT_FALSE(PlatformSyncFile(folder.FilePath(QStringLiteral("missing"))));
    EXPECT_FALSE(PlatformSyncFolder(file)); // not a folder
}

// An empty list and a list that fully syncs both give Index -1. With entries 25 and 31 both
// missing, only 25 is reported, and its reason is the system text for ENOENT.
TEST(DurableFile, SyncingManyFilesTogetherNamesTheFirstThatFailed)
{
    TTestFolder folder;
    QStringList files;
    for (int n = 0; n < 40; ++n)
        files << folder.WriteFile(QStringLiteral("f%1").arg(n), "x");
    EXPECT_EQ(PlatformSyncFiles(files).Index, -1);
    EXPECT_EQ(PlatformSyncFiles({}).Index, -1);

    files[25] = folder.FilePath(QStringLiteral("missing-25"));
    files[31] = folder.FilePath(QStringLiteral("missing-31"));
    const TSyncFailure failure = PlatformSyncFiles(files);
    EXPECT_EQ(failure.Index, 25);
    EXPECT_EQ(failure.Reason, QString::fromLocal8Bit(strerror(ENOENT)));
}
