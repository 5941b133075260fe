// The staged files, checked and timed, copied into ServerDir in one copy.
#pragma once

#include "update/StagingFolders.h"

#include <QString>

class IUpdateScreen;

class TStagedInstall
{
public:
    TStagedInstall(const TStagingFolders& staging, const QString& serverDir, IUpdateScreen& screen);

    // Copies the whole staged tree into ServerDir; false, told, when the copy fails.
    bool InstallStagedFiles();
    // Every top-level staged file beside its installed copy, with their times, on the trace.
    void TraceInstalledFiles() const;

private:
    TStagingFolders FStaging;
    QString FServerDir;
    IUpdateScreen& FScreen;
};
