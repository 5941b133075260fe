/*
 * Runs one covastro-update command, from the parsed arguments to an exit status. RunUpdateCommand
 * answers help, version and usage errors itself and hands everything else to TUpdateCommand.
 * TUpdateCommand logs the start, loads the settings, picks fresh staging folders, recovers an
 * interrupted install and then dispatches to the command. Each command step returns a TExitStatus,
 * and Finish copies the screen's messages, warnings and publication into the report, prints the
 * reason of a failure, and writes either the JSON document or the row lines. The workflow fills
 * the same table of rows that Finish prints.
 */
#include "cli/UpdateCommand.h"

#include "base/DebugTrace.h"
#include "base/MemTable.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "cli/CommandReport.h"
#include "cli/CommandScreen.h"
#include "config/ConfigParameters.h"
#include "config/IniFile.h"
#include "files/EliminaFileVecchi.h"
#include "files/KvrFile.h"
#include "update/BackupCopies.h"
#include "update/StagingFolders.h"
#include "update/UpdateRow.h"
#include "update/UpdateSettings.h"
#include "update/UpdateWorkflow.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cstdio>

namespace {

constexpr double StagingMaxAgeDays = 30;

void WriteOut(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit(), stream);
    std::fflush(stream);
}

class TUpdateCommand
{
public:
    explicit TUpdateCommand(const TCommandOptions& options) : FOptions(options), FScreen(options)
    {
        FReport.Command = options.Command;
        // The table gets the row fields before the workflow fills it, so RowViews finds them at
        // the end.
        FRows.SetFieldDefs(UpdateRowFieldDefs());
    }

    int Execute();

private:
    TExitStatus Dispatch();
    TExitStatus LoadSettings();
    void CreateStagingFolders();
    TExitStatus Check();
    TExitStatus Run();
    TExitStatus Backup();
    TExitStatus List();
    TExitStatus Sync();
    TExitStatus ReadList();
    TExitStatus EnsureBackupOfToday();
    static TExitStatus BackupStatus(TBackupCopies::TOutcome outcome);
    int Finish(TExitStatus status);
    QString FailureText() const;

    TCommandOptions FOptions;
    TCommandScreen FScreen;
    TMemTable FRows;
    // Must stay declared after FRows and FScreen: members are built in declaration order, and the
    // workflow is built from both.
    TUpdateWorkflow FWorkflow{FRows, FScreen};
    TCommandReport FReport;
    QString FServerDir;
};

TExitStatus TUpdateCommand::LoadSettings()
{
    FServerDir = GetServerDir(false);
    FReport.ServerDir = FServerDir;
    FScreen.SetServerDir(FServerDir);
    // With no ServerDir, the share's problem is told when one is known; when none is, the check
    // below still catches the empty folder.
    const QString shareProblem = FServerDir.isEmpty() ? ServerDirProblem() : QString();
    if (!shareProblem.isEmpty()) {
        FScreen.ShowAndLog(shareProblem);
        return TExitStatus::ConfigurationMissing;
    }
    const QString configuration = FServerDir + ConfigurationFileName;
    // An empty ServerDir would name a file of the current folder instead.
    if (FServerDir.isEmpty() || !TKvrFile::Exists(configuration)) {
        FScreen.ShowAndLog(_("File di configurazione mancante o non raggiungibile. \"") +
                           configuration + QLatin1Char('"'));
        return TExitStatus::ConfigurationMissing;
    }
    const QString updateFolder = ReadProfileString(configuration, ConfigurationSection,
                                                   QStringLiteral("CartellaAggiornamenti"));
    // A blank folder name or a zero counts as unset.
    if (IsBlankOrZero(updateFolder)) {
        FScreen.Show(_("Impostazioni non definite, controllare KvrConfigurazione.ini"));
        return TExitStatus::ConfigurationMissing;
    }
    FWorkflow.SetSource({ConfiguredUpdateServerBaseUrl(), updateFolder});
    return TExitStatus::Ok;
}

void TUpdateCommand::CreateStagingFolders()
{
    // Four hex digits of a random number, then at least four of the process id, in upper case, so
    // commands started together get different folders. For example, random 0x1a and pid 1234 give
    // "001A04D2".
    const QString suffix =
        QStringLiteral("%1%2")
            .arg(QRandomGenerator::global()->bounded(65535), 4, 16, QLatin1Char('0'))
            .arg(QCoreApplication::applicationPid(), 4, 16, QLatin1Char('0'))
            .toUpper();
    FWorkflow.SetStagingFolders(StagingFoldersFor(suffix));
    EliminaFileVecchi(StagingParentFolder(), QString(), true, StagingMaxAgeDays, true, -1);
}

TExitStatus TUpdateCommand::ReadList()
{
    const TReadOutcome read = FWorkflow.LeggiSito();
    FReport.Read = read;
    // A list that was not accepted maps its own failure. An accepted list that still named refused
    // files gives ListRefused, although its rows are in the table.
    if (!read.Accepted)
        return ExitStatusOf(read.Failure);
    return read.RefusedNames.isEmpty() ? TExitStatus::Ok : TExitStatus::ListRefused;
}

TExitStatus TUpdateCommand::Check()
{
    const TExitStatus status = ReadList();
    if (status != TExitStatus::Ok)
        return status;
    // Exits 100 when at least one row is to install, and 0 when none is.
    return FReport.Read->ToInstall > 0 ? TExitStatus::UpdatesAvailable : TExitStatus::Ok;
}

TExitStatus TUpdateCommand::BackupStatus(TBackupCopies::TOutcome outcome)
{
    if (outcome == TBackupCopies::TOutcome::Locked)
        return TExitStatus::RunInProgress;
    return outcome == TBackupCopies::TOutcome::Copied ? TExitStatus::Ok
                                                      : TExitStatus::BackupMissing;
}

TExitStatus TUpdateCommand::EnsureBackupOfToday()
{
    TNullUpdateScreen silent;
    // With --backup=require nothing is copied here, and an existing backup of today also skips the
    // copy; only auto mode with no backup of today makes one. The silent screen keeps the check's
    // messages out of the report.
    if (FOptions.Backup == TBackupMode::Require ||
        TBackupCopies(FServerDir, silent).ControllaCopiaRiserva())
        return TExitStatus::Ok;
    return BackupStatus(FWorkflow.EseguiCopiaRiserva());
}

TExitStatus TUpdateCommand::Run()
{
    const TExitStatus backup = EnsureBackupOfToday();
    if (backup != TExitStatus::Ok)
        return backup;
    const TExitStatus read = ReadList();
    // Only a list that was not accepted stops the run. An accepted list with refused names goes on
    // to install, and its ListRefused becomes the result if the run completes and its list is
    // written.
    if (FReport.Read && !FReport.Read->Accepted)
        return read;
    const TRunOutcome run = FWorkflow.EseguiAggiornamento(modoTutti);
    FReport.Run = run;
    if (!run.Completed)
        return run.Failure == TUpdateFailure::None ? TExitStatus::Failure
                                                   : ExitStatusOf(run.Failure);
    // ListWritten is false only when the list action failed during this run.
    return FScreen.ListWritten() ? read : TExitStatus::InstallFailure;
}

TExitStatus TUpdateCommand::Backup()
{
    return BackupStatus(FWorkflow.EseguiCopiaRiserva());
}

TExitStatus TUpdateCommand::List()
{
    return FScreen.RunListAction() ? TExitStatus::Ok : TExitStatus::InstallFailure;
}

TExitStatus TUpdateCommand::Sync()
{
    // Read from the configuration, not from ServerDir's settings section; a blank value stops the
    // command before any transfer.
    const QString remote = GetParameterConfiguration(QStringLiteral("RemoteServerDir"), QString());
    if (IsBlank(remote)) {
        FScreen.Show(_("RemoteServerDir non è impostata in KvrConfigurazione.ini"));
        return TExitStatus::ConfigurationMissing;
    }
    return FScreen.RunSyncAction(remote) ? TExitStatus::Ok : TExitStatus::NetworkFailure;
}

TExitStatus TUpdateCommand::Dispatch()
{
    const TExitStatus settings = LoadSettings();
    if (settings != TExitStatus::Ok)
        return settings;
    CreateStagingFolders();
    // Runs before every command, check included, once the settings and staging folders are in
    // place.
    FWorkflow.RecoverInterruptedInstall();
    switch (FOptions.Command) {
    case TCommand::Check:
        return Check();
    case TCommand::Run:
        return Run();
    case TCommand::Backup:
        return Backup();
    case TCommand::List:
        return List();
    case TCommand::Sync:
        return Sync();
    }
    return TExitStatus::Failure;
}

// The last line told before the command ended is its reason.
QString TUpdateCommand::FailureText() const
{
    return FScreen.Messages().isEmpty() ? QString() : FScreen.Messages().last();
}

int TUpdateCommand::Finish(TExitStatus status)
{
    FReport.Status = status;
    FReport.Messages = FScreen.Messages();
    FReport.Warnings = FScreen.Warnings();
    FReport.PublicationDate = FScreen.PublicationDate();
    FReport.PublicationNote = FScreen.PublicationNote();
    // UpdatesAvailable is not a failure, so a check that finds updates prints no error.
    const bool failed = status != TExitStatus::Ok && status != TExitStatus::UpdatesAvailable;
    if (failed) {
        FReport.Error = FailureText();
        // Falls back to the status name, "network-failure" for example, when nothing was told
        // before the end.
        FScreen.Error(FReport.Error.isEmpty() ? ExitStatusName(status) : FReport.Error);
    }
    // The JSON replaces the text lines entirely; in either form, rows appear only when the list
    // was read and accepted.
    if (FOptions.Json) {
        WriteOut(stdout,
                 QString::fromUtf8(
                     QJsonDocument(ReportJson(FReport, FRows)).toJson(QJsonDocument::Indented)));
    } else if (!FOptions.Quiet && FReport.Read && FReport.Read->Accepted) {
        WriteOut(stdout, RowLines(FRows).join(QLatin1Char('\n')) + QLatin1Char('\n'));
        if (!FReport.PublicationDate.isEmpty())
            WriteOut(stdout, _("Pubblicazione del ") + FReport.PublicationDate +
                                 QStringLiteral(": ") + FReport.PublicationNote +
                                 QLatin1Char('\n'));
    }
    // The enumerator values are the exit codes, so a check that finds updates exits 100.
    return int(status);
}

int TUpdateCommand::Execute()
{
    FScreen.LogStart();
    return Finish(Dispatch());
}

void PrintUsageError(const QString& error, bool json)
{
    // The error always goes to standard error; --json adds a short report on standard output with
    // only the status, result and error.
    WriteOut(stderr, QStringLiteral("covastro-update: ") + error + QLatin1Char('\n') +
                         _("Per l'aiuto: covastro-update --help") + QLatin1Char('\n'));
    if (!json)
        return;
    const QJsonObject report{
        {QStringLiteral("status"), int(TExitStatus::Usage)},
        {QStringLiteral("result"), ExitStatusName(TExitStatus::Usage)},
        {QStringLiteral("error"),
         QJsonObject{{QStringLiteral("kind"), ExitStatusName(TExitStatus::Usage)},
                     {QStringLiteral("message"), error}}}};
    WriteOut(stdout, QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Indented)));
}

} // namespace

int RunUpdateCommand(const QStringList& arguments)
{
    // The trace is for the developer's debugger; here standard error carries the errors only.
    SetDebugLevel(0);
    const TParsedCommandLine parsed = ParseCommandLine(arguments);
    switch (parsed.Action) {
    case TParsedCommandLine::TAction::Help:
        WriteOut(stdout, CommandLineHelp());
        return int(TExitStatus::Ok);
    case TParsedCommandLine::TAction::Version:
        WriteOut(stdout, QStringLiteral("covastro-update ") +
                             QCoreApplication::applicationVersion() + QLatin1Char('\n'));
        return int(TExitStatus::Ok);
    case TParsedCommandLine::TAction::UsageError:
        // Looked for in the raw arguments, so a usage error still gets its JSON report when the
        // argument list holds "--json".
        PrintUsageError(parsed.Error, arguments.contains(QStringLiteral("--json")));
        return int(TExitStatus::Usage);
    case TParsedCommandLine::TAction::Execute:
        break;
    }
    // The command object is built only here, so help, version and usage errors open no log and
    // read no configuration.
    return TUpdateCommand(parsed.Options).Execute();
}
