// The operations of the update window: backup, read of the list, fetch of one file, the run.
#pragma once

#include "update/UpdateScreen.h"
#include "update/WorkingState.h"
#include "net/SignedPublication.h"

#include <QStringList>

struct TDownloadDetails;
struct TGunzipResult;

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
    // What one read learns about the signature of its list.
    struct TSignedRead
    {
        QList<QByteArray> Keys; // none: this installation verifies nothing
        TSignedPublication Publication;
        QHash<QString, TSignedFile> Files; // by decoded name
        bool ViaPlainHttp = false;
        bool Required() const { return !Keys.isEmpty(); }
    };

    // backup
    QString BackupConfirmationText(const QString& serverFolder) const;
    bool RemoveOldestBackup(const QString& serverFolder);
    bool ShiftBackups(const QString& serverFolder);
    // read
    QString ManifestLocalPath() const;
    bool RemovePreviousManifest(const QString& path);
    bool CheckServerDirAccessible();
    bool DownloadManifest(const QString& path, qint64& size, TSignedRead& signedRead);
    bool CheckManifestNotEmpty(qint64 size);
    bool ReadManifest(const QString& path, QStringList& lines);
    bool CheckManifestHeader(const QStringList& lines);
    void CompareWithInstalled(const QStringList& lines);
    void ShowSortedList();
    // signed lists
    bool LoadTrustedKeys(TSignedRead& signedRead);
    bool DownloadSignature(const QString& path, TSignedRead& signedRead);
    bool CheckSignedManifest(const QString& path, const TSignedRead& signedRead);
    bool AcceptSignedList(const QStringList& lines, TSignedRead& signedRead);
    bool CheckSignatureCoversList(const QStringList& lines, TSignedRead& signedRead);
    void RefuseList(const QString& reason);
    QString AcceptedSerialPath() const;
    bool ReadAcceptedSerial(quint64& serial);
    bool RecordAcceptedSerial(quint64 serial);
    void KeepSignedFiles(const TSignedRead& signedRead);
    // one file
    void ScaricaUnFile(bool& ok);
    bool IsRowToFetch(const QString& name);
    // The signed description of the row's file; nullptr for an unsigned list (ok stays) or a
    // name the signature lacks (ok becomes false).
    const TSignedFile* SignedFileOf(const QString& name, bool& ok);
    bool FetchCompressed(const QString& name, const QString& compressed,
                         const TSignedFile* expected);
    bool CheckCompressedSize(const QString& name, const QString& compressed, int status,
                             const QString& message, const TDownloadDetails& details,
                             const TSignedFile& expected);
    // True when the output was decompressed whole (and no larger than expected).
    bool Decompress(const QString& compressed, const QString& relative, const QString& output,
                    const TSignedFile* expected, TGunzipResult& result);
    bool CheckDigest(const QString& relative, const QString& output, const QByteArray& digest);
    bool CheckSignedContent(const QString& relative, const QString& output,
                            const TGunzipResult& result, const TSignedFile& expected);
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
