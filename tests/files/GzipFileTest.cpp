/*
 * Tests GunzipFile, which expands a gzip file into a target file and reports a status, an error
 * text, the output size and an upper-case hex MD5 of the output. Each test writes its source into
 * a TTestFolder, calls GunzipFile and checks both the returned TGunzipResult and what is left at
 * the target path. Only input that is exactly one complete gzip member is accepted. Every refusal
 * must report Failed with a non-empty error and leave no target file, even one that was there
 * before. An optional third argument caps the output size, and a full disk or a missing folder
 * must surface as a write failure.
 */
#include "files/GzipFile.h"

#include "support/GzipBytes.h"
#include "support/ScopedMount.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Upper-case hex digits match the form of TGunzipResult::Md5Hex, which the first test compares
// directly.
QByteArray Md5Upper(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper();
}

QByteArray NoisyData(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    // A fixed seed makes every run produce the same bytes. Letters a to p carry four bits each, so
    // the data shrinks under compression without collapsing to almost nothing.
    QRandomGenerator generator(42);
    for (char& c : data)
        c = static_cast<char>(generator.bounded(16) + 'a'); // compressible, not trivially
    return data;
}

} // namespace

TEST(GzipFile, DecompressesAndDigestsInOnePass)
{
    TTestFolder folder;
    // A size of 0 checks that an empty member still yields an empty file and the MD5 of no data. A
    // size of 1 checks a single byte.
    for (const int size : {0, 1, 300000, 5 * 1024 * 1024}) {
        const QByteArray data = NoisyData(size);
        const QString source = folder.WriteFile(QStringLiteral("a.gzip"), GzipCompress(data));
        const QString target = folder.FilePath(QStringLiteral("a.dll"));
        const TGunzipResult result = GunzipFile(source, target);
        ASSERT_TRUE(result.Ok()) << size << " " << result.Error.toStdString();
        EXPECT_EQ(result.Md5Hex, Md5Upper(data));
        EXPECT_EQ(result.OutputSize, size);
        QFile written(target);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), data);
    }
}

TEST(GzipFile, RefusesEverythingThatIsNotOneWholeGzipMember)
{
    const QByteArray data = NoisyData(200000);
    const QByteArray gzip = GzipCompress(data);
    QByteArray damaged = gzip;
    // Flipping four bits of a middle byte corrupts the deflate data itself, leaving the header and
    // the trailer intact.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    QByteArray badDigest = gzip; // the CRC in the trailer no longer matches
    // The gzip trailer is a 4-byte CRC-32 followed by a 4-byte length, so size - 6 is the third
    // CRC byte. The data still expands, but the check must fail.
    badDigest[badDigest.size() - 6] = static_cast<char>(badDigest[badDigest.size() - 6] ^ 1);
    const struct
    {
        const char* Case;
        QByteArray Bytes;
    } cases[] = {
        {"an HTML error page", QByteArray("<html><body>404 Not Found</body></html>")},
        {"an empty file", QByteArray()},
        {"a truncated stream", gzip.left(gzip.size() - 10)},
        {"only the header", gzip.left(10)},
        {"a damaged stream", damaged},
        {"a wrong checksum", badDigest},
        {"garbage after the member", gzip + "trailing"},
        {"a second member", gzip + GzipCompress("more")},
        {"raw deflate data", QByteArray::fromHex("4b4c4a0600")},
    };
    TTestFolder folder;
    for (const auto& c : cases) {
        const QString source = folder.WriteFile(QStringLiteral("x.gzip"), c.Bytes);
        const QString target = folder.FilePath(QStringLiteral("x.dll"));
        // A stale target is put in place first, so the later check proves that a failed run
        // removes it rather than leaving old or partial output.
        folder.WriteFile(QStringLiteral("x.dll"), "old content");
        const TGunzipResult result = GunzipFile(source, target);
        EXPECT_EQ(result.Status, TGunzipResult::TStatus::Failed) << c.Case;
        EXPECT_FALSE(result.Error.isEmpty()) << c.Case;
        EXPECT_FALSE(QFile::exists(target)) << c.Case << ": nothing half-written stays";
    }
}

TEST(GzipFile, StopsAtTheAllowedOutputSize)
{
    TTestFolder folder;
    // 50 MiB of zeros compresses to a small file but expands to 52,428,800 bytes.
    const QByteArray bomb = GzipCompress(QByteArray(50 * 1024 * 1024, '\0'));
    const QString source = folder.WriteFile(QStringLiteral("bomb.gzip"), bomb);
    const QString target = folder.FilePath(QStringLiteral("bomb"));
    // With a 1 MiB cap the output passes the limit, so the run must fail and remove the target.
    EXPECT_EQ(GunzipFile(source, target, 1024 * 1024).Status, TGunzipResult::TStatus::Failed);
    EXPECT_FALSE(QFile::exists(target));
    // A cap of exactly the output size succeeds, so output equal to the limit is allowed.
    EXPECT_TRUE(GunzipFile(source, target, 50 * 1024 * 1024).Ok());
}

TEST(GzipFile, AMissingSourceOrAnUnwritableTargetIsAnAnswer)
{
    TTestFolder folder;
    // A missing source gets its own status, SourceMissing, rather than Failed.
    EXPECT_EQ(GunzipFile(folder.FilePath(QStringLiteral("none.gzip")),
                         folder.FilePath(QStringLiteral("none")))
                  .Status,
              TGunzipResult::TStatus::SourceMissing);
    const QString source = folder.WriteFile(QStringLiteral("a.gzip"), GzipCompress("abc"));
    const TGunzipResult result =
        GunzipFile(source, folder.FilePath(QStringLiteral("no/such/folder/a")));
    EXPECT_EQ(result.Status, TGunzipResult::TStatus::Failed);
    EXPECT_TRUE(result.Error.startsWith(QStringLiteral("scrittura non riuscita")));
}

TEST(GzipFile, AFullDiskIsAnErrorAndLeavesNoFile)
{
    // The mount is a 64 KiB tmpfs. The test is skipped when mounting is not allowed.
    TScopedMount disk(QStringLiteral("size=64k"));
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    TTestFolder folder;
    const QString source =
        folder.WriteFile(QStringLiteral("big.gzip"), GzipCompress(NoisyData(1024 * 1024)));
    const QString target = disk.Path() + QStringLiteral("/big");
    const TGunzipResult result = GunzipFile(source, target);
    EXPECT_EQ(result.Status, TGunzipResult::TStatus::Failed);
    EXPECT_TRUE(result.Error.startsWith(QStringLiteral("scrittura non riuscita")))
        << result.Error.toStdString();
    EXPECT_FALSE(QFile::exists(target));
}
