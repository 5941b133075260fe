/*
 * Starts programs through the platform shell, with the program folder as working folder, and never
 * waits for them to end. StartMaintenanceTool starts one executable from the server folder with
 * fixed parameters, and StartSiteScripts searches the program folder for matching scripts and
 * starts each one in turn. When the shell's answer counts as a failure, WarnNotStarted puts the
 * warning and the shell's reason on the screen and only the reason in the log.
 */
#include "update/PostInstallPrograms.h"

#include "base/Translate.h"
#include "files/FindFile.h"
#include "files/IOUtils.h"
#include "platform/ProcessStart.h"
#include "update/UpdateScreen.h"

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
    // Any other code is shown as its number, for example a result of 5 gives "(esito=5)".
    return QStringLiteral("(esito=") + QString::number(result) + QLatin1Char(')');
}

bool ShellStartFailed(int result)
{
    // From 0 to 32 inclusive is a failure; 33 and above, and any negative answer, count as
    // started.
    return result >= 0 && result <= 32;
}

} // namespace

TPostInstallPrograms::TPostInstallPrograms(IUpdateScreen& screen) : FScreen(screen) {}

void TPostInstallPrograms::WarnNotStarted(const QString& warning, int result)
{
    FScreen.Warn(warning + CrLf + ShellFailureText(result));
    FScreen.Log(ShellFailureText(result));
}

void TPostInstallPrograms::StartMaintenanceTool(const QString& serverDir)
{
    FScreen.Log(_("Avvio di Morvatel."));
    // serverDir is joined directly to the file name, so it must already end with a separator.
    const int result =
        StartProgram(serverDir + QStringLiteral("Morvatel.exe"), QStringLiteral("-c -r"));
    if (ShellStartFailed(result))
        WarnNotStarted(_("Attenzione si deve eseguire <b>Morvatel</b> manualmente."), result);
}

void TPostInstallPrograms::StartSiteScripts()
{
    TFindFile search;
    search.PathFileMask = ProgramFolder() + QStringLiteral("Kvr_Allinea*.sh");
    // Each script is started whatever the previous one answered; when no file matches, nothing is
    // shown or logged.
    for (const QString& script : search.SearchForFiles()) {
        FScreen.ShowAndLog(_("Eseguo anche \"") + script + QLatin1Char('"'));
        const int result = StartProgram(script, QString());
        if (ShellStartFailed(result))
            WarnNotStarted(_("Attenzione si deve eseguire <b>") + ExtractNamePart(script) +
                               _("</b> manualmente."),
                           result);
    }
}
