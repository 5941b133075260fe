/*
 * Maps the workflow's failure kinds onto exit statuses, and gives each status the stable name that
 * scripts read in the JSON report.
 */
#include "cli/ExitStatus.h"

TExitStatus ExitStatusOf(TUpdateFailure failure)
{
    switch (failure) {
    case TUpdateFailure::None:
        return TExitStatus::Ok;
    case TUpdateFailure::Configuration:
        return TExitStatus::ConfigurationMissing;
    case TUpdateFailure::ListRefused:
        return TExitStatus::ListRefused;
    case TUpdateFailure::Network:
        return TExitStatus::NetworkFailure;
    case TUpdateFailure::Install:
        return TExitStatus::InstallFailure;
    case TUpdateFailure::Backup:
        return TExitStatus::BackupMissing;
    case TUpdateFailure::Stopped:
        // A stopped run has no status of its own and exits as a general failure; UpdateFailureName
        // still keeps it apart by name.
        return TExitStatus::Failure;
    case TUpdateFailure::Locked:
        return TExitStatus::RunInProgress;
    }
    // Reached only for a value outside the enumerators, such as a cast integer.
    return TExitStatus::Failure;
}

QString ExitStatusName(TExitStatus status)
{
    switch (status) {
    case TExitStatus::Ok:
        return QStringLiteral("ok");
    case TExitStatus::Failure:
        return QStringLiteral("failure");
    case TExitStatus::Usage:
        return QStringLiteral("usage");
    case TExitStatus::ConfigurationMissing:
        return QStringLiteral("configuration-missing");
    case TExitStatus::ListRefused:
        return QStringLiteral("list-refused");
    case TExitStatus::NetworkFailure:
        return QStringLiteral("network-failure");
    case TExitStatus::InstallFailure:
        return QStringLiteral("install-failure");
    case TExitStatus::BackupMissing:
        return QStringLiteral("backup-missing");
    case TExitStatus::RunInProgress:
        return QStringLiteral("run-in-progress");
    case TExitStatus::UpdatesAvailable:
        return QStringLiteral("updates-available");
    }
    // As above, for a status value outside the enumerators.
    return QStringLiteral("failure");
}

QString UpdateFailureName(TUpdateFailure failure)
{
    // Stopped is the one failure whose name differs from its status name: it reads "stopped", not
    // "failure". Every other failure reads as its status, so Backup reads "backup-missing".
    return failure == TUpdateFailure::Stopped ? QStringLiteral("stopped")
                                              : ExitStatusName(ExitStatusOf(failure));
}
