// The staged files, checked and timed, installed into ServerDir all or nothing.
#pragma once

#include "update/StagingFolders.h"

#include <QStringList>

class IUpdateScreen;

// A fetched row's staged file: its published name, and what the fetch's checks found.
struct TFetchedFile
{
    QString Name;
    TCheckedContent Content;
};

class TStagedInstall
{
public:
    TStagedInstall(const TStagingFolders& staging, const QString& serverDir, IUpdateScreen& screen);

    // Installs the fetched rows' staged files into ServerDir, all or nothing; false, told with
    // the file and the cause, when it fails.
    bool InstallStagedFiles(const QList<TFetchedFile>& fetched);
    // Every top-level file installed, with its time and the staged file's, on the trace.
    void TraceInstalledFiles() const;

private:
    TStagingFolders FStaging;
    QString FServerDir;
    IUpdateScreen& FScreen;
    QStringList FInstalled; // relative to ServerDir
};
