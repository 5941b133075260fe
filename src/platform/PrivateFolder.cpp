/*
 * Creates a path below base one level at a time, checking after each mkdir that the level is a
 * real folder of this user and narrowing its mode to owner-only.
 */
#include "platform/PrivateFolder.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t OwnerOnly = S_IRWXU;

bool MakeLevel(const QByteArray& path)
{
    if (::mkdir(path.constData(), OwnerOnly) != 0 && errno != EEXIST)
        return false;
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
        return false;
    // The mask 07777 also catches setuid, setgid and sticky bits, which chmod clears.
    return (info.st_mode & 07777) == OwnerOnly || ::chmod(path.constData(), OwnerOnly) == 0;
}

} // namespace

bool MakePrivateFolder(const QString& base, const QString& relative)
{
    QString path = base.endsWith(QLatin1Char('/')) ? base.chopped(1) : base;
    for (const QString& level : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + level;
        if (!MakeLevel(QFile::encodeName(path)))
            return false;
    }
    return true;
}
