// The operations of the update window: backup, read of the list, fetch of one file, the run.
#pragma once

#include "app/UpdateScreen.h"
#include "app/WorkingState.h"

#include <QStringList>

class TUpdateWorkflow
{
public:
    TUpdateWorkflow(TWorkingState& state, IUpdateScreen& screen);

    // The backup action: rotates the copies beside ServerDir and copies it into ".old-1".
    void EseguiCopiaRiserva();
    // True when ServerDir's newest backup copy was made today.
    bool ControllaCopiaRiserva();
    // The read action (F5): fetches, checks and compares the published list.
    void LeggiSito();
    // The run (F7, or the selected row): fetches every row to install, then installs them.
    void EseguiAggiornamento();

    // The shell copy; source may end in "/*.*" to copy a folder's contents into target.
    static bool CopiaCartella(const QString& source, const QString& target);
    // ServerDir without its trailing "/".
    static QString FolderWithoutDelimiter(const QString& folder);

private:
    // backup
    QString BackupConfirmationText(const QString& serverFolder) const;
    bool RemoveOldestBackup(const QString& serverFolder);
    bool ShiftBackups(const QString& serverFolder);
    // read
    QString ManifestLocalPath() const;
    bool RemovePreviousManifest(const QString& path);
    bool CheckServerDirAccessible();
    bool DownloadManifest(const QString& path, qint64& size);
    bool CheckManifestNotEmpty(qint64 size);
    bool ReadManifest(const QString& path, QStringList& lines);
    bool CheckManifestHeader(const QStringList& lines);
    void CompareWithInstalled(const QStringList& lines);
    void ShowSortedList();
    // one file
    void ScaricaUnFile(bool& ok);
    bool IsRowToFetch(const QString& name);
    bool FetchCompressed(const QString& name, const QString& compressed);
    // The digest of the output when it was decompressed whole; empty otherwise.
    QByteArray Decompress(const QString& compressed, const QString& relative,
                          const QString& output);
    bool CheckDigest(const QString& relative, const QString& output, const QByteArray& digest);
    void CountInstalled(const QString& relative);
    void MarkRowDone(const QString& name);
    // run
    bool PrepareStagingFolders();
    void FetchRows(bool& ok);
    bool StopRequested() const;
    bool InstallStagedFiles();
    void StartMaintenanceTool();
    void StartSiteScripts();
    void TraceInstalledFiles();
    void ShowSummary();
    // reporting
    void ShowAndLog(const QString& text);

    TWorkingState& FState;
    IUpdateScreen& FScreen;
};
