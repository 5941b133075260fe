// The staged files installed into ServerDir all or nothing: every file is first copied, synced
// and checked under a hidden temporary beside its target; only then is a journal of the
// renames written and the renames done.
#pragma once

#include "update/InstallJournal.h"
#include "update/StagingFolders.h"

#include <QStringList>

struct TFileToInstall
{
    QString Relative; // to the staging folder and to ServerDir, "/" between folders
    TCheckedContent Content;
};

class TJournaledInstall
{
public:
    // stagedFolder holds the files as they will be installed, sub-folders and all; files are
    // the ones to install. Only those are installed: a file missing from the staging folder,
    // or no longer what its checks found, fails the install rather than being left out of it.
    TJournaledInstall(const QString& stagedFolder, const QList<TFileToInstall>& files,
                      const QString& serverDir);

    // False when a file could not be installed: before the journal, ServerDir is as it was
    // and no temporary is left; Error() names the file and the cause.
    bool Install();
    const QString& Error() const { return FError; }
    // The installed files, relative to ServerDir.
    QStringList Installed() const;

private:
    bool StageAll();
    bool StageFile(const TFileToInstall& file);
    // Every temporary on disk before the journal names it.
    bool SyncAll();
    bool MakeFoldersFor(const QString& relative);
    bool Fail(const QString& relative, const QString& cause);
    void Undo();

    QString FStaged; // without a trailing delimiter
    QList<TFileToInstall> FFiles;
    QString FServerDir; // with its trailing "/"
    QList<TJournalEntry> FEntries;
    QStringList FMadeFolders;
    QString FError;
};

// Phase 2, for an install and for a recovery: each entry's temporary renamed over its target
// (an entry whose temporary is gone and whose target has its bytes was renamed already), the
// folders synced, the journal removed. completed gets the targets renamed now.
bool FinishJournaledRenames(const QString& serverDir, const QList<TJournalEntry>& entries,
                            QStringList& completed, QString& error);
