#include "update/UpdateWorkflow.h"

#include "base/MemTable.h"
#include "base/Translate.h"
#include "config/ConfigParameters.h"
#include "files/KvrDirectory.h"
#include "update/BackupCopies.h"
#include "update/ListReader.h"
#include "update/UpdateRow.h"
#include "update/UpdateScreen.h"

TUpdateWorkflow::TUpdateWorkflow(TMemTable& rows, IUpdateScreen& screen)
    : FRows(rows), FScreen(screen)
{
}

TBackupCopies::TOutcome TUpdateWorkflow::EseguiCopiaRiserva()
{
    FScreen.ProcessMessages();
    FServerDir = GetServerDir(false);
    const TBackupCopies::TOutcome outcome = TBackupCopies(FServerDir, FScreen).EseguiCopiaRiserva();
    if (outcome != TBackupCopies::TOutcome::Stopped)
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
    FServerDir = GetServerDir(false);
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
    const bool runAvailable = accepted && ControllaCopiaRiserva();
    FScreen.AbilitaAzioni(runAvailable);
    FScreen.EnableReadAction();
    return {accepted.has_value(), reader.Failure(), reader.ToInstall(), reader.RefusedNames()};
}

bool TUpdateWorkflow::CheckServerDirWritable()
{
    if (!FServerDir.isEmpty() && TKvrDirectory::IsWritable(FServerDir))
        return true;
    FScreen.ShowAndLog(_("La cartella del server non è accessibile. \"") + FServerDir +
                       QLatin1Char('"'));
    return false;
}

TRunOutcome TUpdateWorkflow::EseguiAggiornamento(TModoEsecuzione modoEsecuzione)
{
    FScreen.ProcessMessages();
    FFermaTutto = false;
    FScreen.AbilitaAzioni(false);
    FScreen.Log(_("Esecuzione."));
    FServerDir = GetServerDir(false);
    TUpdateRun run({FSource, FServerDir, FStaging, FAccepted, ConfiguredUpdateLimits()},
                   modoEsecuzione, FRows, FScreen, FFermaTutto);
    TRunOutcome outcome;
    if (!CheckServerDirWritable())
        outcome.Failure = TUpdateFailure::Configuration;
    else if (!ControllaCopiaRiserva())
        outcome.Failure = TUpdateFailure::Backup;
    else {
        run.Execute();
        outcome = run.Outcome();
    }
    FScreen.AbilitaAzioni(true);
    return outcome;
}
