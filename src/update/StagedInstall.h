// The staged files, checked and timed, installed into ServerDir all or nothing.
#pragma once

#include "update/StagingFolders.h"

#include <QString>

class IUpdateScreen;

class TStagedInstall
{
public:
    TStagedInstall(const TStagingFolders& staging, const QString& serverDir, IUpdateScreen& screen);

    // Installs the whole staged tree into ServerDir; false, told with the file and the cause,
    // when it fails.
    // names are the published names of the rows fetched.
    bool InstallStagedFiles(const QStringList& names);
    // Every top-level staged file beside its installed copy, with their times, on the trace.
    void TraceInstalledFiles() const;

private:
    TStagingFolders FStaging;
    QString FServerDir;
    IUpdateScreen& FScreen;
};
