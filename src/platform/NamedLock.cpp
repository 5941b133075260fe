/*
 * Opens a lock file in a folder that only this user can write and wraps flock on it: Open finds
 * the folder and creates the file, Acquire blocks until the exclusive lock is held, Release drops
 * it, and the destructor closes the descriptor.
 */
#include "platform/NamedLock.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder that only this user can write: otherwise someone else could plant the lock file.
bool IsPrivateFolder(const QByteArray& path)
{
    struct stat info
    {
    };
    // lstat, so a link to a folder fails the test even when the folder it points to would pass.
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString PrivateTempFolder()
{
    const QString folder =
        QDir::tempPath() + QStringLiteral("/palvorex-runtime-") + QString::number(::geteuid());
    const QByteArray encoded = QFile::encodeName(folder);
    // An existing entry is accepted here only so that IsPrivateFolder can check it; that check
    // refuses one made by another user or one that is a link.
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(encoded) ? folder : QString();
}

// Names such as "Local\\X" must stay one file name.
QString LockFileName(const QString& name)
{
    QString fileName = name;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    fileName.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return fileName + QStringLiteral(".lock");
}

} // namespace

QString NamedLockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) &&
        IsPrivateFolder(QFile::encodeName(runtime)))
        return runtime;
    return PrivateTempFolder();
}

std::unique_ptr<TNamedLock> TNamedLock::Open(const QString& name, QString& error)
{
    const QString folder = NamedLockFolder();
    if (name.isEmpty() || folder.isEmpty()) {
        error = name.isEmpty() ? QStringLiteral("empty lock name")
                               : QStringLiteral("no private runtime folder");
        return nullptr;
    }
    const QString path = folder + QLatin1Char('/') + LockFileName(name);
    // O_NOFOLLOW refuses a lock file that is a link; mode 0600 applies only when the file is
    // created.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = ErrorText(errno);
        return nullptr;
    }
    return std::unique_ptr<TNamedLock>(new TNamedLock(fd, path));
}

TNamedLock::~TNamedLock()
{
    ::close(FFd);
}

bool TNamedLock::Acquire(QString& error)
{
    int result = 0;
    // A signal that interrupts the wait is not a failure; the wait simply starts again.
    do {
        result = ::flock(FFd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        error = ErrorText(errno);
    return result == 0;
}

bool TNamedLock::Release(QString& error)
{
    if (::flock(FFd, LOCK_UN) == 0)
        return true;
    error = ErrorText(errno);
    return false;
}
