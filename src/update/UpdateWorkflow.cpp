/*
 * Runs the update window's operations against ServerDir. Each backup or run resolves the folder
 * again, takes its lock, finishes any interrupted installation and only then does its work, while
 * the read fetches the list without the lock. The lock is kept in a unique_ptr that lives only as
 * long as that one operation. FAccepted carries what the last successful read accepted into the
 * next run, and FFermaTutto is the stop flag that the run reads by reference.
 */
#include "update/UpdateWorkflow.h"

#include "base/DebugTrace.h"
#include "base/MemTable.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "config/ConfigParameters.h"
#include "files/KvrDirectory.h"
#include "update/BackupCopies.h"
#include "update/InstallRecovery.h"
#include "update/ListReader.h"
#include "update/UpdateLock.h"
#include "update/UpdateRow.h"
#include "update/UpdateScreen.h"

#include <QFileInfo>

TUpdateWorkflow::TUpdateWorkflow(TMemTable& rows, IUpdateScreen& screen)
    : FRows(rows), FScreen(screen)
{
}

std::unique_ptr<TUpdateLock> TUpdateWorkflow::TakeLock(TUpdateFailure& failure)
{
    auto lock = std::make_unique<TUpdateLock>(FServerDir);
    const TUpdateLock::TResult result = lock->Acquire();
    const TLockHolder& holder = lock->Holder();
    // A lock left by a terminated process is taken over, but it is reported with that process's
    // pid, host and start time before the lock is returned.
    if (result == TUpdateLock::TResult::TakenOver) {
        FScreen.ShowAndLog(
            SafeFormat(_("Il blocco \"%s\" del processo %s su %s (dal %s) era "
                         "rimasto da un processo terminato: viene ripreso."),
                       {lock->Path(), QString::number(holder.Pid), holder.Host, holder.Since}));
    }
    if (result == TUpdateLock::TResult::Taken || result == TUpdateLock::TResult::TakenOver)
        return lock;
    if (result == TUpdateLock::TResult::Held) {
        failure = TUpdateFailure::Locked;
        FScreen.ShowAndLog(SafeFormat(
            _("Aggiornamento già in corso su \"%s\": lo esegue %s su %s "
              "(processo %s) dal %s. Riprovare più tardi."),
            {FServerDir, holder.User, holder.Host, QString::number(holder.Pid), holder.Since}));
    } else {
        // Any result other than taken or held means the lock could not be made, and this counts as
        // a configuration failure.
        failure = TUpdateFailure::Configuration;
        FScreen.ShowAndLog(
            SafeFormat(_("Impossibile creare il blocco dell'aggiornamento: %s"), {lock->Error()}));
    }
    return nullptr;
}

bool TUpdateWorkflow::ResolveServerDir()
{
    FServerDir = GetServerDir(false);
    // ServerDirProblem is asked only when GetServerDir gave nothing; a non-empty folder counts as
    // resolved without further checks here.
    const QString problem = FServerDir.isEmpty() ? ServerDirProblem() : QString();
    if (!problem.isEmpty())
        FScreen.ShowAndLog(problem);
    return problem.isEmpty();
}

bool TUpdateWorkflow::Recover()
{
    return TInstallRecovery(FServerDir, FScreen).Recover();
}

void TUpdateWorkflow::RecoverInterruptedInstall()
{
    FServerDir = GetServerDir(false);
    // Nothing is recovered when the folder is unknown or is not a directory.
    if (FServerDir.isEmpty() || !QFileInfo(FServerDir).isDir())
        return;
    TUpdateLock lock(FServerDir);
    const TUpdateLock::TResult result = lock.Acquire();
    if (result == TUpdateLock::TResult::Taken || result == TUpdateLock::TResult::TakenOver)
        Recover();
    else // whoever holds the lock finishes or recovers its own installation
        DebugTrace(QStringLiteral("Recupero rimandato: blocco \"%1\" non preso").arg(lock.Path()));
}

TBackupCopies::TOutcome TUpdateWorkflow::EseguiCopiaRiserva()
{
    FScreen.ProcessMessages();
    if (!ResolveServerDir())
        return TBackupCopies::TOutcome::Stopped;
    TUpdateFailure failure = TUpdateFailure::None;
    const std::unique_ptr<TUpdateLock> lock = TakeLock(failure);
    // Locked is passed through so the caller can tell a busy folder from other stops; a lock that
    // could not be made becomes Stopped.
    if (!lock)
        return failure == TUpdateFailure::Locked ? TBackupCopies::TOutcome::Locked
                                                 : TBackupCopies::TOutcome::Stopped;
    // A backup of a half-installed folder would be no backup.
    if (!Recover())
        return TBackupCopies::TOutcome::Stopped;
    const TBackupCopies::TOutcome outcome = TBackupCopies(FServerDir, FScreen).EseguiCopiaRiserva();
    // The run actions change only after a backup that neither stopped nor found the lock held:
    // enabled when it copied, disabled otherwise.
    if (outcome != TBackupCopies::TOutcome::Stopped && outcome != TBackupCopies::TOutcome::Locked)
        FScreen.AbilitaAzioni(outcome == TBackupCopies::TOutcome::Copied);
    return outcome;
}

bool TUpdateWorkflow::ControllaCopiaRiserva()
{
    return TBackupCopies(FServerDir, FScreen).ControllaCopiaRiserva();
}

void TUpdateWorkflow::ShowSortedList()
{
    FRows.SortOnFields(UpdateRow::Stato + QLatin1Char(';') + UpdateRow::DataNew);
    FRows.First();
    FScreen.ShowGrid(true);
    FScreen.ProcessMessages();
}

TReadOutcome TUpdateWorkflow::LeggiSito()
{
    FScreen.AbilitaAzioni(false);
    FScreen.ShowGrid(false);
    ResolveServerDir();
    // The field definitions are set only on the first read, so later reads keep the table's
    // layout.
    if (FRows.FieldCount() == 0)
        FRows.SetFieldDefs(UpdateRowFieldDefs());
    FScreen.Log(QStringLiteral("ServerDir=") + FServerDir);
    TListReader reader(FSource, FServerDir, FStaging.Compressed,
                       ConfiguredUpdateLimits().MaxManifestBytes, FScreen);
    const std::optional<TAcceptedList> accepted = reader.Read(ConfiguredPublicationKeys(), FRows);
    // A failed read leaves the previous list, and what it vouched for, in place.
    if (accepted)
        FAccepted = *accepted;
    ShowSortedList();
    // Runs are offered only when the read succeeded and there is a backup from today; the backup
    // check is skipped entirely after a failed read.
    const bool runAvailable = accepted && ControllaCopiaRiserva();
    FScreen.AbilitaAzioni(runAvailable);
    FScreen.EnableReadAction();
    return {accepted.has_value(), reader.Failure(), reader.ToInstall(), reader.RefusedNames()};
}

bool TUpdateWorkflow::CheckServerDirWritable()
{
    // The empty test comes first, so IsWritable is never asked about an empty path.
    if (!FServerDir.isEmpty() && TKvrDirectory::IsWritable(FServerDir))
        return true;
    FScreen.ShowAndLog(_("La cartella del server non è accessibile. \"") + FServerDir +
                       QLatin1Char('"'));
    return false;
}

TRunOutcome TUpdateWorkflow::EseguiAggiornamento(TModoEsecuzione modoEsecuzione)
{
    FScreen.ProcessMessages();
    // The stop flag is cleared at the start of every run, so an earlier close request does not
    // stop this one.
    FFermaTutto = false;
    FScreen.AbilitaAzioni(false);
    FScreen.Log(_("Esecuzione."));
    ResolveServerDir();
    TRunOutcome outcome;
    if (!CheckServerDirWritable())
        outcome.Failure = TUpdateFailure::Configuration;
    else
        outcome = LockedRun(modoEsecuzione);
    // The actions are enabled again whatever the outcome, including a folder that is not writable.
    FScreen.AbilitaAzioni(true);
    return outcome;
}

TRunOutcome TUpdateWorkflow::LockedRun(TModoEsecuzione modoEsecuzione)
{
    TRunOutcome outcome;
    const std::unique_ptr<TUpdateLock> lock = TakeLock(outcome.Failure);
    if (!lock)
        return outcome;
    // Recovery comes first; a failed recovery or a missing backup from today ends the run before
    // any row is fetched, with Install or Backup as the failure.
    if (!Recover())
        outcome.Failure = TUpdateFailure::Install;
    else if (!ControllaCopiaRiserva())
        outcome.Failure = TUpdateFailure::Backup;
    else {
        TUpdateRun run({FSource, FServerDir, FStaging, FAccepted, ConfiguredUpdateLimits(),
                        ConfiguredTransferSettings()},
                       modoEsecuzione, FRows, FScreen, FFermaTutto);
        run.Execute();
        // Execute's own result is not used: the outcome tells how far the run came.
        outcome = run.Outcome();
    }
    return outcome;
}
