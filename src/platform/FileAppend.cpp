#include "platform/FileAppend.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The remainder of a short write goes out in further calls; 0 on success, else the errno.
int WriteAll(int fd, const QByteArray& bytes, qsizetype& done)
{
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        done += written;
    }
    return 0;
}

// Only when the fragment is the last thing in the file: a writer that went ahead without the
// lock may have appended after it.
void CutBack(int fd, off_t sizeBefore, qsizetype fragment)
{
    struct stat after
    {
    };
    if (::fstat(fd, &after) == 0 && after.st_size == sizeBefore + fragment &&
        ::ftruncate(fd, sizeBefore) != 0) {
        // The write error already tells the caller the lines are lost.
    }
}

int WriteWhole(int fd, const QByteArray& bytes)
{
    struct stat before
    {
    };
    if (::fstat(fd, &before) != 0)
        return errno;
    qsizetype done = 0;
    const int error = WriteAll(fd, bytes, done);
    if (error != 0 && done > 0)
        CutBack(fd, before.st_size, done);
    return error;
}

} // namespace

bool AppendToFile(const QString& path, const QByteArray& bytes, QString& error)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = ErrorText(errno);
        return false;
    }
    int failure = WriteWhole(fd, bytes);
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0)
        error = ErrorText(failure);
    return failure == 0;
}
