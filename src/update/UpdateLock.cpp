#include "update/UpdateLock.h"

#include "base/DateFormat.h"
#include "base/DateTime.h"
#include "files/IOUtils.h"
#include "platform/DurableFile.h"
#include "platform/SystemInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray LockText(const TLockHolder& holder)
{
    return (QStringLiteral("host=%1\nuser=%2\npid=%3\nsince=%4\n")
                .arg(holder.Host, holder.User, QString::number(holder.Pid), holder.Since))
        .toUtf8();
}

TLockHolder ThisProcess()
{
    return {GetMachineName(), GetLoginName(), qint64(::getpid()), DateTimeToStr(Now())};
}

// The locks this process holds: its own number in a lock file is then no sign of a restart.
QSet<QString>& HeldHere()
{
    static QSet<QString> held;
    return held;
}

bool WriteLockText(int fd, const QByteArray& text)
{
    return ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size()) &&
           PlatformSyncDescriptor(fd);
}

bool SameHolder(const TLockHolder& a, const TLockHolder& b)
{
    return a.Host == b.Host && a.Pid == b.Pid && a.Since == b.Since;
}

// Removes the lock file only while it is still the one that named the stale holder. Two
// processes of this host that found the same stale lock take turns on it with a kernel lock:
// the second then finds the file it opened unlinked, and the first's new lock in its place,
// which it must not remove. (Where the file system has no flock, the checks still hold for all
// but a moment.) Only processes of one host ever take over, so a kernel lock is enough here.
void RemoveStaleLockFile(const QString& path, const TLockHolder& stale)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat opened = {};
    struct stat named = {};
    const bool stillThere = ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 &&
                            ::stat(name.constData(), &named) == 0 &&
                            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    if (stillThere && SameHolder(ReadLockHolder(path), stale))
        ::unlink(name.constData());
    ::close(fd);
}

} // namespace

QString UpdateLockPath(const QString& serverDir)
{
    return FolderWithoutDelimiter(serverDir) + QStringLiteral(".lock");
}

TLockHolder ReadLockHolder(const QString& path)
{
    QFile file(path);
    TLockHolder holder;
    if (!file.open(QIODevice::ReadOnly))
        return holder;
    for (const QByteArray& line : file.read(4096).split('\n')) {
        const QString text = QString::fromUtf8(line);
        const QString value = text.section(QLatin1Char('='), 1);
        if (text.startsWith(QLatin1String("host=")))
            holder.Host = value;
        else if (text.startsWith(QLatin1String("user=")))
            holder.User = value;
        else if (text.startsWith(QLatin1String("pid=")))
            holder.Pid = value.toLongLong();
        else if (text.startsWith(QLatin1String("since=")))
            holder.Since = value;
    }
    return holder;
}

TUpdateLock::TUpdateLock(const QString& serverDir) : FPath(UpdateLockPath(serverDir)) {}

TUpdateLock::~TUpdateLock()
{
    Release();
}

bool TUpdateLock::CreateExclusive()
{
    const QByteArray name = QFile::encodeName(FPath);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = WriteLockText(fd, LockText(ThisProcess()));
    const int savedErrno = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(name.constData());
        errno = written ? errno : savedErrno;
        return false;
    }
    PlatformSyncFolder(QFileInfo(FPath).absolutePath());
    FHeld = true;
    HeldHere().insert(FPath);
    return true;
}

bool TUpdateLock::IsStale() const
{
    if (FHolder.Host.isEmpty() || FHolder.Host != GetMachineName() || FHolder.Pid <= 0)
        return false;
    if (FHolder.Pid == qint64(::getpid()))
        return !HeldHere().contains(FPath);
    return ::kill(pid_t(FHolder.Pid), 0) != 0 && errno == ESRCH;
}

TUpdateLock::TResult TUpdateLock::Acquire()
{
    bool tookOver = false;
    // Twice at most: once more after a stale lock was removed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (CreateExclusive())
            return tookOver ? TResult::TakenOver : TResult::Taken;
        if (errno != EEXIST) {
            FError = FPath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            return TResult::Failed;
        }
        FHolder = ReadLockHolder(FPath);
        if (tookOver || !IsStale())
            return TResult::Held;
        RemoveStaleLockFile(FPath, FHolder);
        tookOver = true;
    }
    return TResult::Held;
}

void TUpdateLock::Release()
{
    if (!FHeld)
        return;
    FHeld = false;
    HeldHere().remove(FPath);
    const TLockHolder holder = ReadLockHolder(FPath);
    if (holder.Host == GetMachineName() && holder.Pid == qint64(::getpid())) {
        QFile::remove(FPath);
        PlatformSyncFolder(QFileInfo(FPath).absolutePath());
    }
}
