#include "platform/FileProbes.h"

#include "base/DebugTrace.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace {

TFolderProbeFaults& Faults()
{
    static TFolderProbeFaults faults;
    return faults;
}

// O_NONBLOCK keeps a FIFO from blocking the open; a folder opens read-only but is no file.
// Writing is asked for as appending: it changes nothing either, and a share mounted through
// GVFS refuses any other write open of an existing file.
bool OpenAndLock(const QString& path, int access, int lock)
{
    if (path.isEmpty())
        return false;
    const int fd =
        ::open(QFile::encodeName(path).constData(), access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info = {};
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    (lock == 0 || ::flock(fd, lock | LOCK_NB) == 0);
    ::close(fd);
    return ok;
}

int RemoveName(const char* path)
{
    return Faults().Unlink ? Faults().Unlink(path) : ::unlink(path);
}

// An error other than "not supported" is the folder's answer; unsupported means try a name.
std::optional<bool> ProbeUnnamed(const QByteArray& folder)
{
    if (Faults().NoUnnamedFiles)
        return std::nullopt;
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
        return std::nullopt;
    return false;
}

// A virus scanner or a share can hold a fresh file for a moment; a few tries ride that out.
bool RemoveProbe(const QByteArray& path)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (RemoveName(path.constData()) == 0 || errno == ENOENT)
            return true;
        ::usleep(20000);
    }
    return false;
}

// Probes this process could not remove; every later probe tries again, so a passing fault
// leaves nothing behind for long and no file the process did not make is ever touched.
std::vector<QByteArray>& Leftovers()
{
    static std::vector<QByteArray> leftovers;
    return leftovers;
}

void RetryLeftovers()
{
    std::erase_if(Leftovers(), [](const QByteArray& path) {
        return RemoveName(path.constData()) == 0 || errno == ENOENT;
    });
}

bool ProbeNamed(const QByteArray& folder, const QString& prefix)
{
    QByteArray pattern = folder + '/' + QFile::encodeName(prefix) + "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Closed before the removal: a share refuses to remove an open file, and NFS would leave
    // a ".nfs" stand-in behind.
    ::close(fd);
    if (RemoveProbe(pattern))
        return true;
    DebugTrace(QStringLiteral("*** Impossibile eliminare il file di prova \"%1\"")
                   .arg(QFile::decodeName(pattern)));
    Leftovers().push_back(pattern);
    return false;
}

} // namespace

bool PlatformCanOpenForReading(const QString& path)
{
    return OpenAndLock(path, O_RDONLY, LOCK_SH);
}

bool PlatformCanOpenExclusively(const QString& path)
{
    return OpenAndLock(path, O_WRONLY | O_APPEND, LOCK_EX);
}

bool PlatformCanOpenForWriting(const QString& path)
{
    return OpenAndLock(path, O_WRONLY | O_APPEND, 0);
}

bool PlatformProbeFolderWritable(const QString& folder, const QString& prefix)
{
    if (folder.isEmpty())
        return false;
    RetryLeftovers();
    const QByteArray encoded = QFile::encodeName(folder);
    if (const std::optional<bool> unnamed = ProbeUnnamed(encoded))
        return *unnamed;
    return ProbeNamed(encoded, prefix);
}

void SetFolderProbeFaultsForTesting(TFolderProbeFaults faults)
{
    Faults() = std::move(faults);
}
