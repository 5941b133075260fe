// The update run: fetch every row to install into the staging folders, then install them.
#include "update/UpdateRun.h"

#include "base/DebugTrace.h"
#include "base/MessagePump.h"
#include "base/TempoImpiegato.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "files/IOUtils.h"
#include "update/ParallelFetch.h"
#include "update/PostInstallPrograms.h"
#include "update/ResumableStaging.h"
#include "update/RunRows.h"
#include "update/StagedInstall.h"
#include "update/UpdateRow.h"
#include "update/UpdateScreen.h"

namespace {

// For example, "sub/Diz01.dll" counts: only the part after the folder is tested.
bool IsDictionaryLibrary(const QString& relative)
{
    const QString name = ExtractNamePart(relative);
    return EndsText(name, QStringLiteral(".dll")) &&
           (StartsText(name, QStringLiteral("Diz")) || StartsText(name, QStringLiteral("Di2")));
}

} // namespace

// The stop flag is held by reference, so a stop set elsewhere is seen at every check. tStart dates
// the elapsed time shown in the summary.
TUpdateRun::TUpdateRun(const TRunContext& context, TModoEsecuzione mode, TMemTable& rows,
                       IUpdateScreen& screen, const bool& fermaTutto)
    : FContext(context), modoEsecuzione(mode), FRows(rows), FScreen(screen),
      FFermaTutto(fermaTutto), tStart(Now())
{
}

bool TUpdateRun::PrepareStagingFolders()
{
    // Checked files of an earlier run would be installed too: they go. Gzip copies that an
    // earlier run could not finish stay, to be continued.
    const TStagingFolders run = RunStagingFolders(FContext.Staging, FContext.ServerDir);
    // The answer is the folder that could not be prepared, or empty.
    QString failed = PrepareRunStagingFolders(run);
    if (failed == run.Compressed) {
        DebugTrace(QStringLiteral("*** \"%1\" non è una cartella di questo utente: nessun "
                                  "download sarà ripreso")
                       .arg(run.Compressed));
        // When the gzip folder cannot be reused, the plain folders are remade and kept, so every
        // file is downloaded again.
        failed = RecreateStagingFolders(FContext.Staging);
    } else {
        FContext.Staging = run;
    }
    if (!failed.isEmpty()) {
        FScreen.ShowAndLog(_("Impossibile svuotare la cartella di lavoro \"") + failed +
                           QLatin1Char('"'));
        return false;
    }
    return true;
}

bool TUpdateRun::StopRequested() const
{
    // Pending messages are handled first, so a stop clicked meanwhile has set the flag before it
    // is read.
    ProcessMessagesThrottled(OneSecond);
    return FFermaTutto;
}

void TUpdateRun::CountInstalled(const QString& relative)
{
    DebugTrace(QStringLiteral("  fatto."));
    ++contafile;
    // Names are collected in the order they were fetched; Outcome reports this list.
    FFetchedNames << relative;
    if (IsDictionaryLibrary(relative))
        ++contadll;
}

QList<TFetchedFile> TUpdateRun::FetchedFiles() const
{
    QList<TFetchedFile> files;
    for (const TFetchedRow& row : FFetchedRows)
        files << row.File;
    return files;
}

void TUpdateRun::MarkInstalledRows()
{
    for (const TFetchedRow& row : std::as_const(FFetchedRows)) {
        // RecNo was stored when the row was fetched, so each mark goes to the right row however
        // the grid moved since.
        FRows.MarkDone(row.RecNo);
        CountInstalled(row.File.Name);
    }
    FScreen.RepaintGrid();
}

void TUpdateRun::Fetched(int recNo, const QString& name, const TStagedFile& staged)
{
    // The record number is kept so the row can be marked done after the install.
    FFetchedRows.append({recNo, {name, staged.Content}});
    FScreen.Log(staged.Compressed);
}

// The selected row alone (a whole run goes through FetchAllRows).
void TUpdateRun::ScaricaUnFile(bool& ok)
{
    const TRowToFetch row = FRows.Current();
    DebugTrace(QStringLiteral("---- ") + row.Name);
    // A row not to fetch leaves ok as the caller set it.
    if (!FRows.IsCurrentToFetch())
        return;
    const std::unique_ptr<TFileFetcher> fetcher = MakeFetcher(FScreen);
    const std::optional<TStagedFile> staged = fetcher->Fetch(row);
    // Failed records the failure and answers false, so ok is true only when a file was staged.
    ok = staged.has_value() || Failed(fetcher->Failure());
    if (ok)
        Fetched(FRows.RecNo(), row.Name, *staged);
}

std::unique_ptr<TFileFetcher> TUpdateRun::MakeFetcher(IUpdateScreen& screen) const
{
    return std::make_unique<TFileFetcher>(
        FContext.Source, FContext.Staging, FContext.Accepted, FContext.Limits,
        [this] { return FFermaTutto; }, screen);
}

// What the signed list says the rows to fetch weigh compressed; 0 when it does not say it for
// every one of them.
qint64 TUpdateRun::ExpectedBytes() const
{
    const TAcceptedList& accepted = FContext.Accepted;
    if (!accepted.Signed)
        return 0;
    qint64 bytes = 0;
    // For example, rows of 100 and 250 bytes give 350. A single row without a signed size gives 0
    // for the whole total.
    for (const QString& name : FRows.NamesToFetchFromCurrent()) {
        const auto file = accepted.SignedFiles.constFind(name);
        if (file == accepted.SignedFiles.cend() || file->CompressedSize < 0)
            return 0;
        bytes += file->CompressedSize;
    }
    return bytes;
}

void TUpdateRun::FetchAllRows(bool& ok)
{
    TParallelFetch fetch(
        FRows, [this](IUpdateScreen& screen) { return MakeFetcher(screen); }, FContext.Transfers,
        FScreen, [this] { return StopRequested(); });
    fetch.ExpectBytes(ExpectedBytes());
    TParallelFetch::TRowDone rowDone;
    rowDone.Reached = [this](int recNo, const TRowToFetch& row) {
        FScreen.ShowProgress(recNo, FRows.RecordCount(), row.Name);
        // The grid follows the run.
        FRows.FollowInList(row.Name);
    };
    rowDone.Fetched = [this](int recNo, const TRowToFetch& row, const TStagedFile& staged) {
        Fetched(recNo, row.Name, staged);
    };
    ok = fetch.FetchAll(rowDone) || Failed(fetch.Failure());
    // A stop turns the result into a failure even when every fetch succeeded. Failed keeps any
    // failure recorded earlier.
    if (FFermaTutto)
        ok = Failed(TUpdateFailure::Stopped);
}

void TUpdateRun::FetchRows(bool& ok)
{
    if (modoEsecuzione == modoSingolo) {
        // Single mode fetches only the grid's current row.
        FRows.TakeCurrent();
        ScaricaUnFile(ok);
        return;
    }
    FRows.TakeAll();
    FetchAllRows(ok);
    // Clears the progress display.
    FScreen.ShowProgress(0, 0, QString());
}

void TUpdateRun::ShowSummary()
{
    QString summary = _("Aggiornati ") + QString::number(contafile) + _(" file");
    if (contadll > 0)
        summary += _(" di cui ") + QString::number(contadll) + _(" DIZ*.DLL");
    FScreen.ShowAndLog(summary);
    FScreen.ShowAndLog(_("Aggiornamento terminato. ") +
                       TempoImpiegato(QStringLiteral(N_("Tempo impiegato: ")), tStart));
}

bool TUpdateRun::Failed(TUpdateFailure failure)
{
    // The first failure wins; later ones only make the caller's result false.
    if (FFailure == TUpdateFailure::None)
        FFailure = failure;
    return false;
}

bool TUpdateRun::Execute()
{
    using enum TUpdateFailure;
    // Because Failed answers false, ok ends up false and Install is recorded.
    bool ok = PrepareStagingFolders() || Failed(Install);
    if (ok) {
        FetchRows(ok);
        // A stop requested after the last fetch still ends the run before anything is installed.
        ok = ok && (!StopRequested() || Failed(Stopped));
    }
    TStagedInstall install(FContext.Staging, FContext.ServerDir, FScreen);
    // Nothing is installed unless every step before succeeded, and the install itself is all or
    // nothing.
    FInstalled = ok && (install.InstallStagedFiles(FetchedFiles()) || Failed(Install));
    if (FInstalled)
        MarkInstalledRows();
    ok = FInstalled && (!StopRequested() || Failed(Stopped));
    TPostInstallPrograms programs(FScreen);
    // The maintenance tool runs only when a dictionary library was installed.
    if (ok && contadll > 0) {
        programs.StartMaintenanceTool(FContext.ServerDir);
        ok = !StopRequested() || Failed(Stopped);
    }
    // Site scripts run when at least one file was installed.
    if (ok && contafile > 0) {
        programs.StartSiteScripts();
        ok = !StopRequested() || Failed(Stopped);
    }
    if (!ok) {
        // A run ends with its summary or with a word on why not; a failure has said its own.
        if (FFermaTutto)
            FScreen.ShowAndLog(_("Aggiornamento interrotto."));
        return false;
    }
    FScreen.ExecuteListAction();
    // The trace comes after the list action and before the summary.
    install.TraceInstalledFiles();
    ShowSummary();
    return true;
}

TRunOutcome TUpdateRun::Outcome() const
{
    TRunOutcome outcome;
    // A run stopped after the install still reports its installed files, but it is not Completed.
    outcome.Completed = FFailure == TUpdateFailure::None && FInstalled;
    outcome.Failure = FFailure;
    if (FInstalled) {
        outcome.InstalledFiles = FFetchedNames;
        outcome.DictionaryLibraries = contadll;
    }
    return outcome;
}
