// The update run: fetch every row to install into the staging folders, then install them.
#include "update/UpdateWorkflow.h"

#include "update/UpdateRow.h"
#include "config/ConfigParameters.h"
#include "base/DebugTrace.h"
#include "base/MessagePump.h"
#include "platform/ProcessStart.h"
#include "platform/ShellCopy.h"
#include "base/DateFormat.h"
#include "files/FindFile.h"
#include "files/IOUtils.h"
#include "files/KvrDirectory.h"
#include "files/KvrFile.h"
#include "base/TempoImpiegato.h"
#include "base/TextUtils.h"
#include "base/Translate.h"

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Started and not waited for; the shell's answer tells whether it could be started.
int StartProgram(const QString& file, const QString& parameters)
{
    return PlatformShellExecute({QStringLiteral("open"), file, parameters, ProgramFolder()});
}

QString ShellFailureText(int result)
{
    if (result == ShellErrorAccessDenied)
        return _("(accesso vietato al file)");
    if (result == ShellErrorFileNotFound)
        return _("(file non trovato)");
    return QStringLiteral("(esito=") + QString::number(result) + QLatin1Char(')');
}

bool ShellStartFailed(int result)
{
    return result >= 0 && result <= 32;
}

bool RecreateFolder(const QString& folder)
{
    PlatformRemoveTree(folder);
    return !TKvrDirectory::Exists(folder) && TKvrDirectory::ForceDirectories(folder);
}

} // namespace

bool TUpdateWorkflow::PrepareStagingFolders()
{
    // A staging folder that keeps files of an earlier run would install them too.
    for (const QString& folder : {FState.CartellaPalvorexUPD, FState.CartellaPalvorexUPDLZ}) {
        if (!RecreateFolder(folder)) {
            ShowAndLog(_("Impossibile svuotare la cartella di lavoro \"") + folder +
                       QLatin1Char('"'));
            return false;
        }
    }
    FState.tblElencoClone.CopyStructureFrom(FState.tblElenco);
    return true;
}

bool TUpdateWorkflow::StopRequested() const
{
    ProcessMessagesThrottled(OneSecond);
    return FState.FermaTutto;
}

void TUpdateWorkflow::FetchRows(bool& ok)
{
    TMemTable& clone = FState.tblElencoClone;
    if (FState.modoEsecuzione == modoSingolo) {
        clone.CopyCurrentRowFrom(FState.tblElenco);
        ScaricaUnFile(ok);
        return;
    }
    FState.tblElenco.First();
    clone.CopyRowsFrom(FState.tblElenco);
    clone.First();
    const int total = clone.RecordCount();
    while (!clone.Eof() && ok) {
        DebugTrace(QStringLiteral("recno=") + QString::number(clone.RecNo() + 1));
        FScreen.ShowProgress(clone.RecNo(), total, clone.Text(UpdateRow::NomeFile));
        ScaricaUnFile(ok);
        clone.Next();
        if (StopRequested())
            ok = false;
    }
    FScreen.ShowProgress(0, 0, QString());
}

bool TUpdateWorkflow::InstallStagedFiles()
{
    DebugTrace(QStringLiteral("> scaricato tutti i file da scaricare...  copia \"") +
               FState.CartellaPalvorexUPD + QStringLiteral("\" -> \"") +
               FolderWithoutDelimiter(FState.ServerDir) + QLatin1Char('"'));
    if (CopiaCartella(FState.CartellaPalvorexUPD + QStringLiteral("/*.*"), FState.ServerDir))
        return true;
    FScreen.Show(_("Errore durante la copia dell'aggiornamento su \"") + FState.ServerDir +
                 QLatin1Char('"'));
    return false;
}

void TUpdateWorkflow::StartMaintenanceTool()
{
    FScreen.Log(_("Avvio di Morvatel."));
    const int result =
        StartProgram(FState.ServerDir + QStringLiteral("Morvatel.exe"), QStringLiteral("-c -r"));
    if (!ShellStartFailed(result))
        return;
    FScreen.Warn(_("Attenzione si deve eseguire <b>Morvatel</b> manualmente.") + CrLf +
                 ShellFailureText(result));
    FScreen.Log(ShellFailureText(result));
}

void TUpdateWorkflow::StartSiteScripts()
{
    TFindFile search;
    search.PathFileMask = ProgramFolder() + QStringLiteral("Kvr_Allinea*.sh");
    for (const QString& script : search.SearchForFiles()) {
        ShowAndLog(_("Eseguo anche \"") + script + QLatin1Char('"'));
        const int result = StartProgram(script, QString());
        if (!ShellStartFailed(result))
            continue;
        FScreen.Warn(_("Attenzione si deve eseguire <b>") + ExtractNamePart(script) +
                     _("</b> manualmente.") + CrLf + ShellFailureText(result));
        FScreen.Log(ShellFailureText(result));
    }
}

void TUpdateWorkflow::TraceInstalledFiles()
{
    TFindFile search;
    search.PathFileMask = FState.CartellaPalvorexUPD + QStringLiteral("/*.*");
    const QStringList staged = search.SearchForFiles();
    for (qsizetype n = 0; n < staged.size(); ++n) {
        const QString installed = ReplaceTextAll(
            staged.at(n), FState.CartellaPalvorexUPD + QLatin1Char('/'), FState.ServerDir);
        for (const QString& path : {staged.at(n), installed}) {
            DebugTrace(QString::number(n) + QStringLiteral("> ") + path + QLatin1Char(' ') +
                       DateTimeToStr(TKvrFile::GetFileDateTime(path)));
        }
    }
}

void TUpdateWorkflow::ShowSummary()
{
    QString summary = _("Aggiornati ") + QString::number(FState.contafile) + _(" file");
    if (FState.contadll > 0)
        summary += _(" di cui ") + QString::number(FState.contadll) + _(" DIZ*.DLL");
    ShowAndLog(summary);
    ShowAndLog(_("Aggiornamento terminato. ") +
               TempoImpiegato(QStringLiteral(N_("Tempo impiegato: ")), FState.tStart));
}

void TUpdateWorkflow::EseguiAggiornamento()
{
    FScreen.ProcessMessages();
    bool ok = true;
    FState.tStart = Now();
    FState.FermaTutto = false;
    FScreen.AbilitaAzioni(false);
    FState.contafile = FState.contadll = 0;
    FScreen.Log(_("Esecuzione."));
    FState.ServerDir = GetServerDir(false);
    if (FState.ServerDir.isEmpty() || !TKvrDirectory::IsWritable(FState.ServerDir)) {
        FScreen.Show(_("La cartella del server non è accessibile. \"") + FState.ServerDir +
                     QLatin1Char('"'));
        ok = false;
    }
    ok = ok && ControllaCopiaRiserva() && PrepareStagingFolders();
    if (ok) {
        FetchRows(ok);
        ok = ok && !StopRequested();
    }
    ok = ok && InstallStagedFiles() && !StopRequested();
    if (ok && FState.contadll > 0) {
        StartMaintenanceTool();
        ok = !StopRequested();
    }
    if (ok && FState.contafile > 0) {
        StartSiteScripts();
        ok = !StopRequested();
    }
    if (ok) {
        FScreen.ExecuteListAction();
        TraceInstalledFiles();
        ShowSummary();
    }
    FScreen.AbilitaAzioni(true);
}

TUpdateWorkflow::TUpdateWorkflow(TWorkingState& state, IUpdateScreen& screen)
    : FState(state), FScreen(screen)
{
}
