#include "platform/DurableFile.h"

#include "platform/DirectoryEntries.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString SystemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool WriteAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = ENOSPC; // a short write on a full disk says nothing itself
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Empty when every byte was copied, else which side failed.
QString CopyBytes(int from, int to, QCryptographicHash* digest)
{
    static thread_local char buffer[1 << 20];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return QStringLiteral("lettura: ") + SystemReason();
        if (got == 0)
            return QString();
        if (digest)
            digest->addData(QByteArrayView(buffer, got));
        if (!WriteAll(to, buffer, got))
            return QStringLiteral("scrittura: ") + SystemReason();
    }
}

QByteArray TemporaryPattern(const QString& to)
{
    const QFileInfo info(to);
    return Encoded(info.path() + QStringLiteral("/.") + info.fileName() +
                   QStringLiteral(".copia-XXXXXX"));
}

// A file system without Unix modes (a share mounted through GVFS) refuses to set one; the
// copy is then as good as the share can hold it.
bool CopyMode(int out, mode_t mode)
{
    return ::fchmod(out, mode & 07777) == 0 || errno == EOPNOTSUPP || errno == ENOTSUP;
}

// The copied bytes with the source's mode and times, on disk before anyone renames them.
QString FinishCopy(int in, int out, TCopySync sync, QCryptographicHash* digest)
{
    struct stat source = {};
    if (::fstat(in, &source) != 0)
        return QStringLiteral("lettura: ") + SystemReason();
    QString error = CopyBytes(in, out, digest);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (error.isEmpty() && !CopyMode(out, source.st_mode))
        error = QStringLiteral("permessi: ") + SystemReason();
    if (error.isEmpty() && ::futimens(out, times) != 0)
        error = QStringLiteral("data: ") + SystemReason();
    // Starting the writeback is a hint only (some file systems refuse it): the caller's fsync
    // is what counts.
    if (sync == TCopySync::Writeback)
        ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
    const bool synced = sync == TCopySync::Writeback || PlatformSyncDescriptor(out);
    if (error.isEmpty() && !synced)
        error = QStringLiteral("sincronizzazione: ") + SystemReason();
    return error;
}

// A share mounted through GVFS writes what it buffered when the file is closed, and the
// server dates the file then, while a stat still shows the time set before: the times are
// set again by name once the file is closed.
bool KeepSourceTimes(int in, const QByteArray& copy)
{
    struct stat source = {};
    if (::fstat(in, &source) != 0)
        return false;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    return ::utimensat(AT_FDCWD, copy.constData(), times, 0) == 0;
}

} // namespace

bool PlatformSyncDescriptor(int fd)
{
    int result = 0;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool PlatformSyncFile(const QString& path)
{
    const int fd = ::open(Encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = PlatformSyncDescriptor(fd);
    ::close(fd);
    return synced;
}

bool PlatformSyncFolder(const QString& folder)
{
    const int fd = ::open(Encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = PlatformSyncDescriptor(fd);
    ::close(fd);
    return synced;
}

TTemporaryCopy PlatformCopyToTemporary(const QString& from, const QString& to, TCopySync sync,
                                       QCryptographicHash* digest)
{
    const int in = ::open(Encoded(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return {QString(), QStringLiteral("lettura: ") + SystemReason()};
    QByteArray temporary = TemporaryPattern(to);
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0) {
        const QString error = QStringLiteral("creazione: ") + SystemReason();
        ::close(in);
        return {QString(), error};
    }
    QString error = FinishCopy(in, out, sync, digest);
    if (::close(out) != 0 && error.isEmpty())
        error = QStringLiteral("chiusura: ") + SystemReason();
    if (error.isEmpty() && !KeepSourceTimes(in, temporary))
        error = QStringLiteral("data: ") + SystemReason();
    ::close(in);
    if (error.isEmpty())
        return {QFile::decodeName(temporary), QString()};
    ::unlink(temporary.constData());
    return {QString(), error};
}

bool PlatformIsCopyTemporary(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.copia-[A-Za-z0-9]{6}$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(fileName).hasMatch();
}

QStringList PlatformRemoveCopyTemporaries(const QString& path)
{
    QString folder = path;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QStringList removed;
    QStringList subFolders;
    PlatformListDirectory(folder, [&](const TDirectoryEntry& entry) {
        const QString entryPath = folder + QLatin1Char('/') + entry.Name;
        if (entry.IsFolder && !entry.IsLink)
            subFolders << entryPath;
        else if (!entry.IsFolder && PlatformIsCopyTemporary(entry.Name) &&
                 ::unlink(Encoded(entryPath).constData()) == 0)
            removed << entryPath;
        return true;
    });
    for (const QString& sub : std::as_const(subFolders))
        removed << PlatformRemoveCopyTemporaries(sub);
    if (!removed.isEmpty())
        PlatformSyncFolder(folder);
    return removed;
}
