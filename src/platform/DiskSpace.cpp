/*
 * Finds the nearest existing ancestor of a path, then asks the file system about free space and
 * name length there.
 */
#include "platform/DiskSpace.h"

#include <QFileInfo>

#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// statvfs needs something that exists: a target file usually does not yet.
QByteArray ExistingPathFor(const QString& path)
{
    QString candidate = path;
    while (!candidate.isEmpty() && !QFileInfo::exists(candidate)) {
        // Searching from size - 2 skips a trailing slash: "/a/b/" finds the slash at 2 and climbs
        // to "/a".
        const qsizetype slash = candidate.lastIndexOf(QLatin1Char('/'), candidate.size() - 2);
        candidate = slash <= 0 ? QStringLiteral("/") : candidate.left(slash);
        if (candidate == QLatin1String("/"))
            break;
    }
    return (candidate.isEmpty() ? QStringLiteral(".") : candidate).toLocal8Bit();
}

} // namespace

qint64 PlatformAvailableBytes(const QString& path)
{
    struct statvfs info
    {
    };
    if (statvfs(ExistingPathFor(path).constData(), &info) != 0)
        return -1;
    // f_bavail counts blocks free to unprivileged users, scaled by the fragment size.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

int PlatformMaxNameLength(const QString& path)
{
    const long length = pathconf(ExistingPathFor(path).constData(), _PC_NAME_MAX);
    return length > 0 ? int(length) : 255;
}
