// The update run: fetch every row to install into the staging folders, then install them.
#include "update/UpdateRun.h"

#include "base/DebugTrace.h"
#include "base/FieldEmpty.h"
#include "base/MessagePump.h"
#include "base/TempoImpiegato.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "files/IOUtils.h"
#include "update/PostInstallPrograms.h"
#include "update/StagedInstall.h"
#include "update/UpdateRow.h"
#include "update/UpdateScreen.h"

namespace {

bool IsDictionaryLibrary(const QString& relative)
{
    const QString name = ExtractNamePart(relative);
    return EndsText(name, QStringLiteral(".dll")) &&
           (StartsText(name, QStringLiteral("Diz")) || StartsText(name, QStringLiteral("Di2")));
}

} // namespace

TUpdateRun::TUpdateRun(const TRunContext& context, TModoEsecuzione mode, TMemTable& rows,
                       IUpdateScreen& screen, const bool& fermaTutto)
    : FContext(context), modoEsecuzione(mode), tblElenco(rows), FScreen(screen),
      FFermaTutto(fermaTutto), FFetcher(
                                   context.Source, context.Staging, context.Accepted,
                                   context.Limits, [this] { return FFermaTutto; }, screen),
      tStart(Now())
{
}

bool TUpdateRun::PrepareStagingFolders()
{
    // A staging folder that keeps files of an earlier run would install them too.
    const QString failed = RecreateStagingFolders(FContext.Staging);
    if (!failed.isEmpty()) {
        FScreen.ShowAndLog(_("Impossibile svuotare la cartella di lavoro \"") + failed +
                           QLatin1Char('"'));
        return false;
    }
    tblElencoClone.CopyStructureFrom(tblElenco);
    return true;
}

bool TUpdateRun::StopRequested() const
{
    ProcessMessagesThrottled(OneSecond);
    return FFermaTutto;
}

bool TUpdateRun::IsRowToFetch(const QString& name) const
{
    const QString state = tblElencoClone.Text(UpdateRow::Stato);
    if (state.contains(UpdateState::FattoSuffix)) {
        DebugTrace(QStringLiteral("  già fatto, salto."));
        return false;
    }
    if (name.isEmpty())
        return false;
    if (!IsRowToInstall(state)) {
        DebugTrace(QStringLiteral("  non serve aggiornare, salto."));
        return false;
    }
    return true;
}

TRowToFetch TUpdateRun::CurrentRow() const
{
    return {tblElencoClone.Text(UpdateRow::NomeFile), tblElencoClone.RecNo() + 1,
            tblElencoClone.Number(UpdateRow::DataNew),
            IsFieldEmpty(&tblElencoClone, UpdateRow::MD5New)
                ? QString()
                : tblElencoClone.Text(UpdateRow::MD5New)};
}

void TUpdateRun::IndexListRows()
{
    FListRows.clear();
    const int field = tblElenco.FieldIndex(UpdateRow::NomeFile);
    // Backwards, so the first of equal names wins, as with Locate.
    for (int row = tblElenco.RecordCount() - 1; row >= 0; --row)
        FListRows.insert(tblElenco.ValueAt(row, field).toString().toCaseFolded(), row);
}

bool TUpdateRun::LocateListRow(const QString& name)
{
    const QString key = name.toCaseFolded();
    const int field = tblElenco.FieldIndex(UpdateRow::NomeFile);
    const auto atIndexedRow = [&] {
        const auto found = FListRows.constFind(key);
        if (found == FListRows.cend() || found.value() >= tblElenco.RecordCount() ||
            tblElenco.ValueAt(found.value(), field).toString().toCaseFolded() != key)
            return -1;
        return found.value();
    };
    int row = atIndexedRow();
    if (row < 0) {
        IndexListRows();
        row = atIndexedRow();
    }
    if (row >= 0)
        tblElenco.SetRecNo(row);
    return row >= 0;
}

void TUpdateRun::MarkRowDone(const QString& name)
{
    const auto markCurrentRow = [](TMemTable& table) {
        table.Edit();
        table.SetValue(UpdateRow::Stato, table.Text(UpdateRow::Stato) + UpdateState::FattoSuffix);
        table.SetValue(UpdateRow::DataOld, table.Value(UpdateRow::DataNew));
        table.Post();
    };
    markCurrentRow(tblElencoClone);
    if (LocateListRow(name))
        markCurrentRow(tblElenco);
    FScreen.RepaintGrid();
}

void TUpdateRun::CountInstalled(const QString& relative)
{
    DebugTrace(QStringLiteral("  fatto."));
    ++contafile;
    if (IsDictionaryLibrary(relative))
        ++contadll;
}

void TUpdateRun::ScaricaUnFile(bool& ok)
{
    const TRowToFetch row = CurrentRow();
    DebugTrace(QStringLiteral("---- ") + row.Name);
    if (modoEsecuzione == modoTutti) {
        // The grid follows the run.
        LocateListRow(row.Name);
        ProcessMessagesThrottled(OneSecond);
    }
    if (!IsRowToFetch(row.Name))
        return;
    const std::optional<TStagedFile> staged = FFetcher.Fetch(row);
    ok = staged.has_value();
    if (!ok)
        return;
    MarkRowDone(row.Name);
    CountInstalled(row.Name);
    FScreen.Log(staged->Compressed);
}

void TUpdateRun::FetchRows(bool& ok)
{
    if (modoEsecuzione == modoSingolo) {
        tblElencoClone.CopyCurrentRowFrom(tblElenco);
        ScaricaUnFile(ok);
        return;
    }
    tblElenco.First();
    tblElencoClone.CopyRowsFrom(tblElenco);
    tblElencoClone.First();
    const int total = tblElencoClone.RecordCount();
    while (!tblElencoClone.Eof() && ok) {
        DebugTrace(QStringLiteral("recno=") + QString::number(tblElencoClone.RecNo() + 1));
        FScreen.ShowProgress(tblElencoClone.RecNo(), total,
                             tblElencoClone.Text(UpdateRow::NomeFile));
        ScaricaUnFile(ok);
        tblElencoClone.Next();
        if (StopRequested())
            ok = false;
    }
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

bool TUpdateRun::Execute()
{
    bool ok = PrepareStagingFolders();
    if (ok) {
        FetchRows(ok);
        ok = ok && !StopRequested();
    }
    TStagedInstall install(FContext.Staging, FContext.ServerDir, FScreen);
    ok = ok && install.InstallStagedFiles() && !StopRequested();
    TPostInstallPrograms programs(FScreen);
    if (ok && contadll > 0) {
        programs.StartMaintenanceTool(FContext.ServerDir);
        ok = !StopRequested();
    }
    if (ok && contafile > 0) {
        programs.StartSiteScripts();
        ok = !StopRequested();
    }
    if (!ok) {
        // A run ends with its summary or with a word on why not; a failure has said its own.
        if (FFermaTutto)
            FScreen.ShowAndLog(_("Aggiornamento interrotto."));
        return false;
    }
    FScreen.ExecuteListAction();
    install.TraceInstalledFiles();
    ShowSummary();
    return true;
}
