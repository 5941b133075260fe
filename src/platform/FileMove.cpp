#include "platform/FileMove.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool EntryExists(const QByteArray& path)
{
    struct stat info = {};
    return ::lstat(path.constData(), &info) == 0;
}

// Not every file system knows RENAME_NOREPLACE; a hard link refuses an existing target just
// as well, and plain rename after a check is the last resort.
bool RenameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    if (::link(from.constData(), to.constData()) == 0)
        return ::unlink(from.constData()) == 0;
    if (errno == EEXIST || EntryExists(to))
        return false;
    return ::rename(from.constData(), to.constData()) == 0;
}

bool CopyThenRemove(const QString& from, const QString& to)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(from).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (!QFile::copy(from, to)) // writes a temporary beside the target and refuses to replace
        return false;
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), times, 0);
    if (QFile::remove(from))
        return true;
    QFile::remove(to); // never leave two copies behind a failed move
    return false;
}

} // namespace

bool PlatformMoveFile(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (!EntryExists(source) || EntryExists(target))
        return false;
    if (RenameNoReplace(source, target))
        return true;
    return errno == EXDEV && CopyThenRemove(from, to);
}
