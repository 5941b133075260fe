// The exit statuses of covastro-update; the README and the manual page list the same table.
#pragma once

#include "update/UpdateOutcome.h"

#include <QString>

enum class TExitStatus
{
    Ok = 0,
    Failure = 1,              // anything the statuses below do not name
    Usage = 2,                // an unknown command or option, a missing or extra argument
    ConfigurationMissing = 3, // no configuration, no update folder, ServerDir not writable
    ListRefused = 4,          // the signature, or a name that leaves ServerDir
    NetworkFailure = 5,       // the list, a file or the mirror could not be transferred
    InstallFailure = 6,       // a file failed its checks, or could not be installed or listed
    BackupMissing = 7,        // no backup of today (--backup=require), or the backup failed
    RunInProgress = 8,        // another backup or run holds the lock of ServerDir
    UpdatesAvailable = 100,   // check only, as package managers' check-update commands do
};

TExitStatus ExitStatusOf(TUpdateFailure failure);
// A stable name for scripts reading the JSON report, "updates-available" for example.
QString ExitStatusName(TExitStatus status);
QString UpdateFailureName(TUpdateFailure failure);
