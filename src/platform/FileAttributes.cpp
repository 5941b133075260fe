/*
 * Maps POSIX stat results onto Windows-style attribute bits.
 */
#include "platform/FileAttributes.h"

#include <QFile>

#include <sys/stat.h>

namespace {

bool IsHiddenName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // With no slash, lastIndexOf gives -1 and the whole path is tested.
    return path.mid(slash + 1).startsWith(QLatin1Char('.'));
}

} // namespace

int PlatformFileAttributes(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    // The lstat fallback answers only for a dangling link, describing the link itself.
    if (path.isEmpty() ||
        (::stat(name.constData(), &info) != 0 && ::lstat(name.constData(), &info) != 0))
        return -1;
    int attributes = IsHiddenName(path) ? faHidden : 0;
    if (S_ISDIR(info.st_mode))
        attributes |= faDirectory;
    else
        attributes |= faArchive;
    // A link's mode is seen only after the lstat fallback, so a dangling link is never read-only.
    if ((info.st_mode & S_IWUSR) == 0 && !S_ISLNK(info.st_mode))
        attributes |= faReadOnly;
    return attributes;
}

bool PlatformDirectoryExists(const QString& path)
{
    struct stat info = {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}
