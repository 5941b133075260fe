/*
 * Reads and sets file times with stat, statx and utimensat, turning the kernel's UTC seconds and
 * nanoseconds into milliseconds, then into a TDateTime shifted by the UTC offset in force now; the
 * setter undoes that shift first. A failed look at the file gives 0 or nullopt.
 */
#include "platform/FileTimes.h"

#include "base/TimeZone.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>

namespace {

bool StatPath(const QString& path, struct stat& info)
{
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

TDateTime FromTimestamp(qint64 seconds, qint64 nanoseconds)
{
    return LocalFromUtcNowOffset(DateTimeFromUnixMSecs(seconds * 1000 + nanoseconds / 1000000));
}

// The offset is expressed as a fraction of a day so that it can be added to a TDateTime: 7200
// seconds ahead of UTC gives 0.0833.
TDateTime OffsetAsDays()
{
    return CurrentUtcOffsetSeconds() / 86400.0;
}

TDateTime LastWriteTimeOf(const struct stat& info)
{
    const qint64 msecs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return DateTimeFromUnixMSecs(msecs) + OffsetAsDays();
}

} // namespace

TDateTime LocalFromUtcNowOffset(TDateTime utc)
{
    return utc + OffsetAsDays();
}

TDateTime UtcFromLocalNowOffset(TDateTime local)
{
    return local - OffsetAsDays();
}

bool PlatformFileExists(const QString& path)
{
    struct stat info
    {
    };
    return !path.isEmpty() && StatPath(path, info) && S_ISREG(info.st_mode);
}

TDateTime PlatformGetFileLastWriteTime(const QString& path)
{
    struct stat info
    {
    };
    if (path.isEmpty() || !StatPath(path, info))
        return 0;
    return LastWriteTimeOf(info);
}

std::optional<TDateTime> PlatformFileLastWriteTimeIfExists(const QString& path)
{
    struct stat info
    {
    };
    if (path.isEmpty() || !StatPath(path, info) || !S_ISREG(info.st_mode))
        return std::nullopt;
    return LastWriteTimeOf(info);
}

TDateTime PlatformGetFileCreationTime(const QString& path)
{
    struct statx info
    {
    };
    if (path.isEmpty() || ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0,
                                  STATX_BTIME | STATX_MTIME, &info) != 0)
        return 0;
    // When the file system records no birth time, the mask lacks STATX_BTIME and the
    // last-modification time stands in.
    const statx_timestamp& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return FromTimestamp(stamp.tv_sec, stamp.tv_nsec);
}

bool PlatformSetFileLastWriteTime(const QString& path, TDateTime localTime)
{
    const qint64 msecs = UnixMSecsFromDateTime(UtcFromLocalNowOffset(localTime));
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // the access time stays as it is
    // Floor rather than truncation keeps the nanoseconds non-negative before 1970: -1500 ms gives
    // -2 seconds and 500000000 nanoseconds.
    times[1].tv_sec = static_cast<time_t>(std::floor(msecs / 1000.0));
    times[1].tv_nsec = static_cast<long>((msecs - qint64(times[1].tv_sec) * 1000) * 1000000);
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}
