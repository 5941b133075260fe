/*
 * Tests named locks kept as lock files in a runtime folder and taken with flock. The checks cover
 * the lock file's name and folder, the refusal of a folder others can write, and exclusion between
 * opens. Child processes that append under the lock must write every line once and whole, and must
 * go on after a holder is killed. The fixture makes an owner-only runtime folder; tests point
 * XDG_RUNTIME_DIR at it or hand it to the children.
 */
#include "platform/NamedLock.h"
#include "platform/FileAppend.h"
#include "support/LogChildProcesses.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace {

QString UniqueLockName()
{
    // A fresh UUID keeps each test's lock file apart from other tests and earlier runs.
    return QStringLiteral("CovastroTest_") + QUuid::createUuid().toString(QUuid::Id128);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True while some other open of the lock file holds the lock.
bool IsHeldElsewhere(const QString& lockFile)
{
    // This is a separate open of the file. flock locks taken on different opens conflict even
    // within one process, so the non-blocking try fails exactly when another open holds the lock.
    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

bool WaitForFile(const QString& path)
{
    // Polls every 50 ms, 600 times, so up to 30 s.
    for (int i = 0; i < 600 && !QFileInfo::exists(path); ++i)
        QThread::msleep(50);
    return QFileInfo::exists(path);
}

// A waiter blocked in flock shows in /proc/locks as a "->" line carrying its pid.
bool IsWaitingForALock(qint64 pid)
{
    // simplified() folds runs of spaces, so the fields split cleanly on one space.
    const QList<QByteArray> lines = ReadAll(QStringLiteral("/proc/locks")).split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.contains("->") && fields.contains(QByteArray::number(pid)))
            return true;
    }
    return false;
}

bool WaitUntilBlocked(qint64 pid)
{
    // Like WaitForFile, this gives the child up to 30 s to reach its blocking flock.
    for (int i = 0; i < 600 && !IsWaitingForALock(pid); ++i)
        QThread::msleep(50);
    return IsWaitingForALock(pid);
}

class NamedLockTest : public ::testing::Test
{
protected:
    NamedLockTest() : FRuntime(FFolder.FilePath(QStringLiteral("runtime")))
    {
        QDir().mkpath(FRuntime);
        // Owner-only permissions, because a runtime folder that others can write is not used.
        QFile::setPermissions(FRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    TTestFolder FFolder;
    QString FRuntime;
};

} // namespace

TEST_F(NamedLockTest, LockFileLivesInTheRuntimeFolderUnderOneFileName)
{
    TScopedEnvironment runtime("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime));
    QString error;
    // The backslash and slash in the name both become '_', and ".lock" is appended. Open alone
    // already creates the file.
    const auto lock = TNamedLock::Open(QStringLiteral("Local\\Nome/Strano"), error);
    ASSERT_TRUE(lock) << error.toStdString();
    EXPECT_EQ(lock->FilePath(), FRuntime + QStringLiteral("/Local_Nome_Strano.lock"));
    EXPECT_TRUE(QFileInfo::exists(lock->FilePath()));
}

TEST_F(NamedLockTest, RuntimeFolderOthersCanWriteIsNotUsed)
{
    // Mode 01777 is world-writable with the sticky bit. NamedLockFolder must pick another folder,
    // owned by the effective user and with no group or other permission bits.
    const QString shared = FFolder.FilePath(QStringLiteral("shared"));
    QDir().mkpath(shared);
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    TScopedEnvironment runtime("XDG_RUNTIME_DIR", QFile::encodeName(shared));
    const QString folder = NamedLockFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_NE(folder, shared);
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(NamedLockTest, TwoOpensOfOneNameExcludeEachOther)
{
    TScopedEnvironment runtime("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime));
    QString error;
    const auto first = TNamedLock::Open(UniqueLockName(), error);
    ASSERT_TRUE(first);
    // Open does not take the lock. Acquire takes it and Release gives it back.
    EXPECT_FALSE(IsHeldElsewhere(first->FilePath()));
    ASSERT_TRUE(first->Acquire(error));
    EXPECT_TRUE(IsHeldElsewhere(first->FilePath()));
    ASSERT_TRUE(first->Release(error));
    EXPECT_FALSE(IsHeldElsewhere(first->FilePath()));
}

TEST_F(NamedLockTest, FourProcessesAppendEveryLineOnceAndWhole)
{
    const QString lockName = UniqueLockName();
    const QString target = FFolder.FilePath(QStringLiteral("shared.log"));
    const QStringList tags = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                              QStringLiteral("D")};
    // Each of the four children appends 5000 lines tagged with its letter under the same lock.
    // CheckChildLines counts lines that are missing, repeated, or not from any tag.
    TLogChildren children(QStringLiteral(COVASTRO_LOG_CHILD), FRuntime);
    for (const QString& tag : tags)
        children.Start({QStringLiteral("append"), lockName, target, QStringLiteral("5000"), tag});
    EXPECT_EQ(children.WaitAll(), QList<int>({0, 0, 0, 0}));

    const TLineCheck check = CheckChildLines(ReadAll(target), tags, 5000);
    EXPECT_EQ(check.Missing, 0);
    EXPECT_EQ(check.Duplicated, 0);
    EXPECT_EQ(check.Foreign, 0);
}

TEST_F(NamedLockTest, HolderKilledWithTheLockLetsTheOthersGoOn)
{
    const QString lockName = UniqueLockName();
    const QString ready = FFolder.FilePath(QStringLiteral("ready"));
    const QString target = FFolder.FilePath(QStringLiteral("after.log"));
    TLogChildren children(QStringLiteral(COVASTRO_LOG_CHILD), FRuntime);
    QProcess& holder = children.Start({QStringLiteral("hold"), lockName, ready});
    ASSERT_TRUE(WaitForFile(ready));
    // The holder's lock is expected at this path, in FRuntime, with the same naming as TNamedLock.
    const QString lockFile = FRuntime + QLatin1Char('/') + lockName + QStringLiteral(".lock");
    ASSERT_TRUE(IsHeldElsewhere(lockFile));

    TLogChildren writers(QStringLiteral(COVASTRO_LOG_CHILD), FRuntime);
    for (const QString& tag : {QStringLiteral("E"), QStringLiteral("F")}) {
        const QProcess& writer =
            writers.Start({QStringLiteral("append"), lockName, target, QStringLiteral("200"), tag});
        // Waiting until each writer shows as blocked makes sure both are queued on the lock before
        // the holder dies.
        ASSERT_TRUE(WaitUntilBlocked(writer.processId()));
    }
    ::kill(pid_t(holder.processId()), SIGKILL);
    // The holder's flock lock is released when the killed process exits, so both writers must
    // finish their 200 lines each, and no one holds the lock afterwards.
    holder.waitForFinished();
    EXPECT_EQ(writers.WaitAll(), QList<int>({0, 0}));

    const TLineCheck check =
        CheckChildLines(ReadAll(target), {QStringLiteral("E"), QStringLiteral("F")}, 200);
    EXPECT_EQ(check.Missing, 0);
    EXPECT_EQ(check.Duplicated + check.Foreign, 0);
    EXPECT_FALSE(IsHeldElsewhere(lockFile));
}
