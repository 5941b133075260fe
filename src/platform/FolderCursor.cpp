/*
 * Keeps one descriptor of the last folder entered and runs fstatat and unlinkat relative to it, so
 * a run of paths in the same folder reopens nothing; Enter must succeed before either call uses
 * FFd.
 */
#include "platform/FolderCursor.h"

#include "platform/FileTimes.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TFolderCursor::~TFolderCursor()
{
    if (FFd >= 0)
        ::close(FFd);
}

bool TFolderCursor::Enter(const QString& path, QByteArray& name)
{
    // "a.txt" splits into "." and "a.txt", and "/x" into "/" and "x"; a path ending in "/" leaves
    // an empty name and fails.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Without its final "/": a trailing slash would make the open follow a link after all.
    const QString folder = slash < 0    ? QStringLiteral(".")
                           : slash == 0 ? QStringLiteral("/")
                                        : path.left(slash);
    name = QFile::encodeName(path.mid(slash + 1));
    if (name.isEmpty())
        return false;
    // The cache compares only the folder text, so "d" and "./d" open the folder twice.
    if (FFd >= 0 && folder == FFolder)
        return true;
    if (FFd >= 0)
        ::close(FFd);
    FFolder = folder;
    FFd = ::open(QFile::encodeName(folder).constData(),
                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return FFd >= 0;
}

TDateTime TFolderCursor::RegularFileLastWriteTime(const QString& path)
{
    QByteArray name;
    struct stat info = {};
    if (!Enter(path, name) || ::fstatat(FFd, name.constData(), &info, 0) != 0 ||
        !S_ISREG(info.st_mode))
        return 0;
    const qint64 msecs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return LocalFromUtcNowOffset(DateTimeFromUnixMSecs(msecs));
}

bool TFolderCursor::RemoveFile(const QString& path)
{
    QByteArray name;
    return Enter(path, name) && ::unlinkat(FFd, name.constData(), 0) == 0;
}
