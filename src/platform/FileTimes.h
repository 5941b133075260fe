// Existence and last-write times of files, with the Windows rule for local time: the system
// keeps UTC, and the conversion uses the offset in force now, not the one of the file's date.
#pragma once

#include "base/DateTime.h"

#include <QString>

#include <optional>

// True for an existing regular file (a link is followed); folders are not files.
bool PlatformFileExists(const QString& path);
// 0 when the file cannot be read.
TDateTime PlatformGetFileLastWriteTime(const QString& path);
bool PlatformSetFileLastWriteTime(const QString& path, TDateTime localTime);
// The birth time where the file system records it, otherwise the last-modification time;
// local time with the offset in force now, 0 when there is no such entry.
TDateTime PlatformGetFileCreationTime(const QString& path);

// The same conversions, for callers that already hold a UTC time.
TDateTime LocalFromUtcNowOffset(TDateTime utc);
TDateTime UtcFromLocalNowOffset(TDateTime local);

// Existence and last-write time in one look at the file; std::nullopt when it is no file.
std::optional<TDateTime> PlatformFileLastWriteTimeIfExists(const QString& path);
