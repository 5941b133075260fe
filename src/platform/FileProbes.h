// Whether a file can be opened now, and whether a folder takes a new file: probes that open and
// close at once.
#pragma once

#include <QString>

#include <functional>

// Linux has no share modes. The stand-in is the advisory lock every program of the family
// takes on a file it writes: reading needs a shared lock to be free, writing an exclusive
// one. Only existing regular files qualify; nothing is created, truncated or re-dated.
bool PlatformCanOpenForReading(const QString& path);
bool PlatformCanOpenExclusively(const QString& path);
// Open for writing with others still allowed to read: no lock is asked for.
bool PlatformCanOpenForWriting(const QString& path);

// Creates an empty file whose name begins with prefix in folder and removes it again; true
// only when both worked. Where the file system allows, the file is created without a name at
// all, so nothing can be left behind; otherwise the named probe is removed with retries, and
// one that still cannot be removed is traced, answered false and removed by the next probe.
bool PlatformProbeFolderWritable(const QString& folder, const QString& prefix);

// Faults the tests inject into the folder probe.
struct TFolderProbeFaults
{
    bool NoUnnamedFiles = false;
    // Replaces unlink(2); answers 0 or -1 with errno set.
    std::function<int(const char* path)> Unlink;
};
void SetFolderProbeFaultsForTesting(TFolderProbeFaults faults);
