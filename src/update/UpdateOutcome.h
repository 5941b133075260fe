// What a read or a run of the workflow came to, for the faces that report it in other ways than
// the log lines (an exit status, a machine-readable report).
#pragma once

#include <QStringList>

// Why an operation ended without its result. The workflow has already told and logged the
// reason; this only sorts it.
enum class TUpdateFailure
{
    None,
    Configuration, // ServerDir not reachable or not writable, a trusted key that is no key
    ListRefused,   // the list or a file failed its signature, or the list is not valid
    Network,       // the list or a file could not be downloaded
    Install, // a local step failed: staging, decompression, a digest, the copy into ServerDir,
             // or an interrupted installation that cannot be finished
    Backup,  // no backup of today, or the backup failed
    Stopped, // a stop request ended it
    Locked,  // another backup or run of the same ServerDir holds its lock
};

struct TReadOutcome
{
    bool Accepted = false; // the rows are those of the list just read
    TUpdateFailure Failure = TUpdateFailure::None;
    int ToInstall = 0;        // rows new or newer than the installed file
    QStringList RefusedNames; // names of the list that would leave ServerDir
};

struct TRunOutcome
{
    bool Completed = false; // the run reached its summary
    TUpdateFailure Failure = TUpdateFailure::None;
    QStringList InstalledFiles; // names as published, in the order they were fetched
    int DictionaryLibraries = 0;
};
