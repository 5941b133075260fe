// Preloaded into a program under test: writes each successful fsync, fdatasync (with the path
// its descriptor names), rename, link and unlink, in order, to the file COVASTRO_SYNC_LOG names.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

// Finds the definition of name that comes after this library in the lookup order, that is the
// function being wrapped, so each wrapper can forward to it.
template <typename TFunction> TFunction Next(const char* name)
{
    return reinterpret_cast<TFunction>(::dlsym(RTLD_NEXT, name));
}

// Opens, appends and closes for every line, so each line is one write with O_APPEND. It calls none
// of the wrapped functions, so recording never records itself. Nothing happens when
// COVASTRO_SYNC_LOG is unset or cannot be opened.
void Record(const std::string& line)
{
    const char* log = ::getenv("COVASTRO_SYNC_LOG");
    if (!log)
        return;
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// readlink adds no terminator, so the string is built from the length it returns. On failure (-1)
// the path is empty, and a target longer than 4095 bytes is cut there.
std::string PathOf(int fd)
{
    char link[64];
    char path[4096];
    ::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    return std::string(path, length > 0 ? size_t(length) : 0);
}

// Absolute paths, and paths relative to the working directory, are written as given; otherwise the
// directory's path goes in front, e.g. a dirfd on /tmp/pub and "a.tmp" give "/tmp/pub/a.tmp".
std::string AtPath(int dirfd, const char* path)
{
    if (path[0] == '/' || dirfd == AT_FDCWD)
        return path;
    return PathOf(dirfd) + '/' + path;
}

int Synced(const char* call, int fd, int result)
{
    if (result == 0)
        Record(std::string("sync ") + PathOf(fd) + " (" + call + ")");
    return result;
}

} // namespace

extern "C" {

int fsync(int fd)
{
    // The lookup runs once, on the first call, and a static local's initialisation is thread-safe.
    static const auto next = Next<int (*)(int)>("fsync");
    return Synced("fsync", fd, next(fd));
}

int fdatasync(int fd)
{
    static const auto next = Next<int (*)(int)>("fdatasync");
    return Synced("fdatasync", fd, next(fd));
}

int rename(const char* from, const char* to)
{
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    const int result = next(from, to);
    if (result == 0)
        Record(std::string("rename ") + AtPath(AT_FDCWD, from) + " -> " + AtPath(AT_FDCWD, to));
    return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    const int result = next(fromDir, from, toDir, to);
    if (result == 0)
        Record(std::string("rename ") + AtPath(fromDir, from) + " -> " + AtPath(toDir, to));
    return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    static const auto next =
        Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const int result = next(fromDir, from, toDir, to, flags);
    if (result == 0)
        Record(std::string("rename ") + AtPath(fromDir, from) + " -> " + AtPath(toDir, to));
    return result;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    const int result = next(fromDir, from, toDir, to, flags);
    if (result == 0) {
        // With AT_EMPTY_PATH the source is the file fromDir itself refers to, so its path comes
        // from /proc rather than from from.
        const std::string source =
            (flags & AT_EMPTY_PATH) ? PathOf(fromDir) : AtPath(fromDir, from);
        Record(std::string("link ") + source + " -> " + AtPath(toDir, to));
    }
    return result;
}

int unlink(const char* path)
{
    static const auto next = Next<int (*)(const char*)>("unlink");
    const int result = next(path);
    if (result == 0)
        Record(std::string("unlink ") + path);
    return result;
}
}
