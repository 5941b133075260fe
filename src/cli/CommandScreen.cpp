/*
 * Implements the update screen for the command line. The workflow's messages go to standard output
 * unless --quiet or --json is given, and warnings go to standard error unless --quiet is given;
 * both are collected for the final report either way. The log file is opened on first use and
 * writes to the window's monthly file. The constructor routes download byte counts into a progress
 * display chosen from the options and the terminal, and the destructor unhooks it, so the screen
 * must outlive any download it watches.
 */
#include "cli/CommandScreen.h"

#include "base/Translate.h"
#include "log/LogFile.h"
#include "net/DownloadProgress.h"
#include "remote/RemoteActions.h"

#include <cstdio>

#include <unistd.h>

namespace {

// The command line shares the window's monthly log, so one file tells every run of the month.
const QString WindowProgramName = QStringLiteral("covastro");

void WriteLine(std::FILE* stream, const QString& text)
{
    // Flushed at once so lines on standard output and standard error keep their order, and reach a
    // pipe before the process ends.
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit(), stream);
    std::fflush(stream);
}

std::unique_ptr<TProgressDisplay> ProgressFor(const TCommandOptions& options)
{
    // --quiet shows no progress. A terminal on standard error gets the bar whatever --json says,
    // since the JSON goes to standard output. Without that terminal, --json keeps standard output
    // free of progress; otherwise progress lines go to standard output.
    if (options.Quiet)
        return nullptr;
    if (isatty(STDERR_FILENO))
        return std::make_unique<TProgressDisplay>(stderr, true);
    if (options.Json)
        return nullptr;
    return std::make_unique<TProgressDisplay>(stdout, false);
}

} // namespace

QString RunOrigin(bool scheduled, bool terminal)
{
    if (scheduled)
        return _("(pianificato)");
    return terminal ? _("(riga di comando)") : _("(senza terminale)");
}

TCommandScreen::TCommandScreen(const TCommandOptions& options)
    : FOptions(options), FProgress(ProgressFor(options))
{
    if (FProgress) {
        SetDownloadProgressHook(
            [this](qint64 received, qint64 total) { FProgress->Bytes(received, total); });
    }
}

TCommandScreen::~TCommandScreen()
{
    SetDownloadProgressHook({});
}

TLogFile* TCommandScreen::LogFile()
{
    if (!FLog) {
        // Created on first use, so a screen that never logs opens no file.
        FLog = std::make_unique<TLogFile>(false);
        FLog->UseMonthlyFileOf(WindowProgramName);
        FLog->ConnettiCartellaDiRete();
    }
    return FLog.get();
}

void TCommandScreen::LogStart()
{
    TLogFile* log = LogFile();
    // A terminal on standard input tells a person from a script; the scheduled flag takes
    // precedence over both.
    log->Log(CommandName(FOptions.Command) + QLatin1Char(' ') +
             RunOrigin(FOptions.Scheduled, isatty(STDIN_FILENO) != 0) + QLatin1Char(' ') +
             log->InfoComputer() + QLatin1Char(' ') + log->InfoVersioneExe());
}

void TCommandScreen::Print(const QString& text)
{
    if (!FOptions.Quiet && !FOptions.Json)
        WriteLine(stdout, text);
}

void TCommandScreen::Show(const QString& text)
{
    // Kept even when nothing is printed, so --quiet and --json runs still report their messages,
    // and the last one can serve as the failure reason.
    FMessages << text;
    Print(text);
}

void TCommandScreen::Log(const QString& text)
{
    LogFile()->Log(text);
}

bool TCommandScreen::AskYesNo(const QString&)
{
    // The only question of the workflow is the backup's; the command asks it only when it
    // means to make one.
    return true;
}

void TCommandScreen::Warn(const QString& text)
{
    FWarnings << text;
    if (!FOptions.Quiet)
        WriteLine(stderr, text);
}

void TCommandScreen::Error(const QString& text)
{
    // Written whatever --quiet and --json say, since the JSON goes to standard output only.
    WriteLine(stderr, QStringLiteral("covastro-update: ") + text);
}

void TCommandScreen::SetPublication(const QString& date, const QString& note)
{
    FPublicationDate = date;
    FPublicationNote = note;
}

void TCommandScreen::ShowProgress(int done, int total, const QString& name)
{
    if (FProgress)
        FProgress->File(done, total, name);
}

bool TCommandScreen::RunListAction()
{
    // The action's messages go through Show, so they join the report and can become its failure
    // text.
    const TRemoteActionView view{[this](const QString& text) { Show(text); },
                                 [this](const QString& text) { Log(text); },
                                 {}};
    return actElencoFileExecute(FServerDir, view);
}

bool TCommandScreen::RunSyncAction(const QString& remoteServerDir)
{
    const TRemoteActionView view{[this](const QString& text) { Show(text); },
                                 [this](const QString& text) { Log(text); },
                                 {}};
    return actSyncRemoteServerDirExecute(FServerDir, remoteServerDir, view);
}

void TCommandScreen::ExecuteListAction()
{
    // Records the outcome instead of returning it, so the command can turn a failed list into an
    // install failure once the run completes.
    FListWritten = RunListAction();
}
