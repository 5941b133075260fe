/*
 * Tests appending bytes to a file: creation on the first append, failure on a folder that cannot
 * be written, and a full disk that leaves the file as it was. The mount tests need a small tmpfs
 * and are skipped where mounting is not allowed.
 */
#include "platform/FileAppend.h"
#include "support/ScopedMount.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Bytes are written as given, so the CR LF line ends come back unchanged.
TEST(FileAppendTest, CreatesAMissingFileThenAppendsAtItsEnd)
{
    TTestFolder folder;
    const QString path = folder.FilePath(QStringLiteral("a.log"));
    QString error;
    ASSERT_TRUE(AppendToFile(path, "uno\r\n", error)) << error.toStdString();
    ASSERT_TRUE(AppendToFile(path, "due\r\n", error)) << error.toStdString();
    EXPECT_EQ(ReadAll(path), QByteArray("uno\r\ndue\r\n"));
}

TEST(FileAppendTest, FolderThatCannotBeWrittenGivesAnErrorEvenForRoot)
{
    // A read-only mount refuses writes even to root, which permission bits alone would not do.
    TScopedMount readOnly(QStringLiteral("ro,size=64k"));
    if (!readOnly.Mounted())
        GTEST_SKIP() << "no right to mount a tmpfs";
    QString error;
    EXPECT_FALSE(AppendToFile(readOnly.Path() + QStringLiteral("/a.log"), "x\r\n", error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(FileAppendTest, FullDiskLeavesNoTornLineBehind)
{
    // 40 kB fits in the 64 kB tmpfs, but a further 48 kB cannot. The failed append must leave
    // exactly the first 40 kB, with no partial second block.
    TScopedMount small(QStringLiteral("size=64k"));
    if (!small.Mounted())
        GTEST_SKIP() << "no right to mount a tmpfs";
    const QString path = small.Path() + QStringLiteral("/a.log");
    QString error;
    const QByteArray first(40 * 1024, 'a');
    ASSERT_TRUE(AppendToFile(path, first, error)) << error.toStdString();
    EXPECT_FALSE(AppendToFile(path, QByteArray(48 * 1024, 'b'), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(path), first);
}
