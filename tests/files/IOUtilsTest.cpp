/*
 * Tests path and file-time helpers: splitting a path into its name and folder, setting and reading
 * a file's modification time under a given time zone, and reading a file's last write time.
 * Time-zone cases run inside TScopedTimeZone so the local offset is fixed. Permission cases run a
 * lambda as an unprivileged user when one is available and skip otherwise.
 */
#include "files/IOUtils.h"
#include "base/TimeZone.h"
#include "files/KvrFile.h"

#include "support/RestrictedAccess.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(IOUtils, PathPartsSplitAtBackslashColonOrSlash)
{
    struct TCase
    {
        const char* Path;
        const char* Name;
        const char* FolderWith;
        const char* FolderWithout;
    };
    // Any of backslash, colon or slash ends the folder part. With false the last separator is
    // dropped, so "C:file.txt" gives "C". A path with no separator is all name, and one ending in
    // a separator has an empty name.
    const TCase cases[] = {
        {"C:\\dir\\file.txt", "file.txt", "C:\\dir\\", "C:\\dir"},
        {"C:file.txt", "file.txt", "C:", "C"},
        {"/srv/share/x.sh", "x.sh", "/srv/share/", "/srv/share"},
        {"https://host/a/b.gz", "b.gz", "https://host/a/", "https://host/a"},
        {"plain", "plain", "", ""},
        {"ends/", "", "ends/", "ends"},
        {"", "", "", ""},
    };
    for (const TCase& c : cases) {
        const QString path = QString::fromUtf8(c.Path);
        EXPECT_EQ(ExtractNamePart(path), QString::fromUtf8(c.Name)) << c.Path;
        EXPECT_EQ(ExtractFolderPart(path, true), QString::fromUtf8(c.FolderWith)) << c.Path;
        EXPECT_EQ(ExtractFolderPart(path, false), QString::fromUtf8(c.FolderWithout)) << c.Path;
    }
}

// A date-time written and read back under the same offset is unchanged; read back under an
// offset one hour later it is one hour later.
TEST(IOUtils, SetFileDateTimeUsesTheOffsetInForceNow)
{
    TTestFolder folder;
    const QString path = folder.WriteFile(QStringLiteral("f.txt"), "x");
    const TDateTime january = EncodeDateTime(2026, 1, 15, 12, 0, 0);
    {
        TScopedTimeZone summer("XST-2"); // two hours ahead of UTC, as in summer
        // Under a +2 offset, 12:00 local on 15 January is stored as 10:00 UTC, which the stat
        // check below confirms. The tolerance is a thousandth of OneSecond.
        ASSERT_TRUE(SetFileDateTime(path, january));
        EXPECT_NEAR(TKvrFile::GetFileDateTime(path), january, OneSecond / 1000);
    }
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec, Qt::UTC),
              QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    {
        TScopedTimeZone winter("XWT-1");
        // Under +1 the stored 10:00 UTC reads as 11:00 local, one hour before january. Setting
        // january here stores 11:00 UTC.
        EXPECT_NEAR(TKvrFile::GetFileDateTime(path), january - OneHour, OneSecond / 1000);
        ASSERT_TRUE(SetFileDateTime(path, january));
    }
    TScopedTimeZone summer("XST-2");
    // Back under +2, the stored 11:00 UTC reads as 13:00, one hour after january.
    EXPECT_NEAR(TKvrFile::FileDateTime(path), january + OneHour, OneSecond / 1000);
}

TEST(IOUtils, SetFileDateTimeNeedsAnExistingFileItMayWrite)
{
    TTestFolder folder;
    const TDateTime when = EncodeDateTime(2025, 6, 1, 9, 30, 0);
    EXPECT_FALSE(SetFileDateTime(folder.FilePath(QStringLiteral("none")), when));
    // A folder and an empty path are refused, just like a missing file.
    EXPECT_FALSE(SetFileDateTime(folder.Path(), when));
    EXPECT_FALSE(SetFileDateTime(QString(), when));
    const QString locked = folder.WriteFile(QStringLiteral("ro.txt"), "x");
    if (const QString why = WhyNoUnprivilegedUser(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const TDateTime before = TKvrFile::GetFileDateTime(locked);
    // The file is made read-only and its folder is opened to everyone, so the other user can reach
    // the file but may not change its time. The lambda returns an int because the child's answer
    // comes back as a number.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    OpenPathToEveryone(folder.Path());
    const std::optional<int> set =
        RunAsUnprivilegedUser([&] { return SetFileDateTime(locked, when) ? 1 : 0; });
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(*set, 0);
    // A refused call must leave the modification time untouched.
    EXPECT_EQ(TKvrFile::GetFileDateTime(locked), before);
}

TEST(IOUtils, FileLastWriteTimeDoesNotExpandAndIsZeroForNonFiles)
{
    TTestFolder folder;
    // The name holds percent signs. A positive time shows it is taken literally rather than
    // expanded as an environment variable.
    const QString odd = folder.WriteFile(QStringLiteral("%TEMP%.txt"), "x");
    EXPECT_GT(FileLastWriteTime(odd), 0);
    EXPECT_EQ(FileLastWriteTime(folder.Path()), 0);
    EXPECT_EQ(FileLastWriteTime(folder.FilePath(QStringLiteral("none"))), 0);
}

TEST(IOUtils, WindowsFolderIsAnExistingSystemFolder)
{
    EXPECT_TRUE(QFileInfo(WindowsFolder()).isDir());
    EXPECT_FALSE(WindowsFolder().endsWith(QLatin1Char('/')));
}
