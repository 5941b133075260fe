#include "platform/DurableFile.h"

#include "platform/DirectoryEntries.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
QString CopyBytes(int from, int to, const TCopiedBytes& copied)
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
        if (copied)
            copied(QByteArrayView(buffer, got));
        if (!WriteAll(to, buffer, got))
            return QStringLiteral("scrittura: ") + SystemReason();
    }
}

// A file system without Unix modes (a share mounted through GVFS) refuses to set one; the
// copy is then as good as the share can hold it.
bool CopyMode(int out, mode_t mode)
{
    return ::fchmod(out, mode & 07777) == 0 || errno == EOPNOTSUPP || errno == ENOTSUP;
}

// The copied bytes with the source's mode, their writeback started; out is closed.
QString WriteCopy(int in, int out, const struct stat& source, const TCopiedBytes& copied)
{
    QString error = CopyBytes(in, out, copied);
    if (error.isEmpty() && !CopyMode(out, source.st_mode))
        error = QStringLiteral("permessi: ") + SystemReason();
    // Starting the writeback is a hint only (some file systems refuse it): the sync is what
    // counts.
    ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (::close(out) != 0 && error.isEmpty())
        error = QStringLiteral("chiusura: ") + SystemReason();
    return error;
}

// The source's times, set by name once the copy is closed: a share mounted through GVFS
// writes what it buffered at the close and the server dates the file then, over a time set
// before.
QString KeepSourceTimes(const struct stat& source, const QByteArray& copy)
{
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    return ::utimensat(AT_FDCWD, copy.constData(), times, 0) == 0
               ? QString()
               : QStringLiteral("data: ") + SystemReason();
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

TSyncFailure PlatformSyncFiles(const QStringList& paths)
{
    constexpr qsizetype MaxSyncsAtOnce = 8;
    std::vector<int> failures(size_t(paths.size()), 0);
    std::atomic<qsizetype> next{0};
    const auto syncSome = [&] {
        for (qsizetype n = next++; n < paths.size(); n = next++) {
            if (!PlatformSyncFile(paths.at(n)))
                failures[size_t(n)] = errno != 0 ? errno : EIO;
        }
    };
    {
        std::vector<std::jthread> workers;
        for (qsizetype n = 1; n < std::min(MaxSyncsAtOnce, paths.size()); ++n)
            workers.emplace_back(syncSome);
        syncSome();
    }
    for (size_t n = 0; n < failures.size(); ++n) {
        if (failures[n] != 0)
            return {qsizetype(n), QString::fromLocal8Bit(std::strerror(failures[n]))};
    }
    return {};
}

void PlatformStartWriteback(const QString& path)
{
    const int fd = ::open(Encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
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
                                       const TCopiedBytes& copied)
{
    const int in = ::open(Encoded(from).constData(), O_RDONLY | O_CLOEXEC);
    struct stat source = {};
    if (in < 0 || ::fstat(in, &source) != 0) {
        const QString error = QStringLiteral("lettura: ") + SystemReason();
        if (in >= 0)
            ::close(in);
        return {QString(), error};
    }
    QByteArray temporary = PlatformCopyTemporaryPattern(to);
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0) {
        const QString error = QStringLiteral("creazione: ") + SystemReason();
        ::close(in);
        return {QString(), error};
    }
    QString error = WriteCopy(in, out, source, copied);
    ::close(in);
    if (error.isEmpty())
        error = KeepSourceTimes(source, temporary);
    // The times are set after the close, so a copy synced now is synced by name.
    if (error.isEmpty() && sync == TCopySync::Now &&
        !PlatformSyncFile(QFile::decodeName(temporary)))
        error = QStringLiteral("sincronizzazione: ") + SystemReason();
    if (error.isEmpty())
        return {QFile::decodeName(temporary), QString()};
    ::unlink(temporary.constData());
    return {QString(), error};
}

TTemporaryCopy PlatformMoveToTemporary(const QString& from, const QString& to)
{
    struct stat source = {};
    struct stat folder = {};
    if (::stat(Encoded(from).constData(), &source) != 0)
        return {QString(), QStringLiteral("lettura: ") + SystemReason()};
    if (::stat(Encoded(QFileInfo(to).path()).constData(), &folder) != 0)
        return {QString(), QStringLiteral("creazione: ") + SystemReason()};
    if (source.st_dev != folder.st_dev)
        return {};
    // The name is taken with an exclusive create, as a copy's is; the rename then replaces
    // that empty file.
    QByteArray temporary = PlatformCopyTemporaryPattern(to);
    const int placeholder = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (placeholder < 0)
        return {QString(), QStringLiteral("creazione: ") + SystemReason()};
    ::close(placeholder);
    if (::rename(Encoded(from).constData(), temporary.constData()) == 0)
        return {QFile::decodeName(temporary), QString()};
    const bool otherFileSystem = errno == EXDEV; // a bind mount shares the device number
    const QString error = QStringLiteral("spostamento: ") + SystemReason();
    ::unlink(temporary.constData());
    return otherFileSystem ? TTemporaryCopy{} : TTemporaryCopy{QString(), error};
}

QByteArray PlatformCopyTemporaryPattern(const QString& to)
{
    const QFileInfo info(to);
    return Encoded(info.path() + QStringLiteral("/.") + info.fileName() +
                   QStringLiteral(".copia-XXXXXX"));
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
