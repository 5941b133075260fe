// The operations of the update window, as short sequences of the workflow's parts: backup,
// read of the list, run. The window drives it, and so can any other face of the program.
#pragma once

#include "update/AcceptedList.h"
#include "update/BackupCopies.h"
#include "update/StagingFolders.h"
#include "update/UpdateOutcome.h"
#include "update/UpdateRun.h"
#include "update/UpdateSettings.h"

#include <memory>

class IUpdateScreen;
class TMemTable;
class TUpdateLock;

class TUpdateWorkflow
{
public:
    // rows is the list the window shows (tblElenco).
    TUpdateWorkflow(TMemTable& rows, IUpdateScreen& screen);

    void SetSource(const TUpdateSource& source) { FSource = source; }
    const TUpdateSource& Source() const { return FSource; }
    void SetStagingFolders(const TStagingFolders& staging) { FStaging = staging; }
    const TStagingFolders& StagingFolders() const { return FStaging; }

    // When the program starts: an interrupted installation finished and the temporaries of
    // interrupted copies removed, unless another process holds ServerDir's lock.
    void RecoverInterruptedInstall();
    // The backup action: rotates the copies beside ServerDir and copies it into ".old-1".
    TBackupCopies::TOutcome EseguiCopiaRiserva();
    // True when ServerDir's newest backup copy was made today.
    bool ControllaCopiaRiserva();
    // The read action (F5): fetches, checks and compares the published list.
    TReadOutcome LeggiSito();
    // The run (F7, or the selected row): fetches every row to install, then installs them.
    TRunOutcome EseguiAggiornamento(TModoEsecuzione modoEsecuzione);

    // The close action: a run stops at its next test.
    void FermaTutto() { FFermaTutto = true; }
    bool StopRequested() const { return FFermaTutto; }

private:
    // ServerDir's local folder now; false, told with what to do, when its share is not mounted.
    bool ResolveServerDir();
    bool CheckServerDirWritable();
    // ServerDir's lock for one backup or run; empty, told, when another holds it or it cannot
    // be made (failure says which).
    std::unique_ptr<TUpdateLock> TakeLock(TUpdateFailure& failure);
    // Under the lock, before a backup or a run: false when an installation cannot be finished.
    bool Recover();
    TRunOutcome LockedRun(TModoEsecuzione modoEsecuzione);
    void ShowSortedList();

    TMemTable& FRows;
    IUpdateScreen& FScreen;
    TUpdateSource FSource;
    TStagingFolders FStaging;
    QString FServerDir;      // resolved again by every operation
    TAcceptedList FAccepted; // what the last read that succeeded vouched for
    bool FFermaTutto = false;
};
