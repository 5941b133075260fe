// The command line of covastro-update: one command and its options.
#pragma once

#include <QString>
#include <QStringList>

enum class TCommand
{
    Check,
    Run,
    Backup,
    List,
    Sync,
};

enum class TBackupMode
{
    Auto,    // make today's backup when it is missing
    Require, // refuse to run without one, as the window does
};

struct TCommandOptions
{
    TCommand Command = TCommand::Check;
    TBackupMode Backup = TBackupMode::Auto;
    bool Json = false;
    bool Quiet = false;
    bool Scheduled = false; // started by the timer: nobody is watching
};

struct TParsedCommandLine
{
    enum class TAction
    {
        Execute,
        Help,
        Version,
        UsageError,
    };
    TAction Action = TAction::UsageError;
    TCommandOptions Options;
    QString Error; // translated, for UsageError
};

// arguments as QCoreApplication::arguments() gives them, the program first.
TParsedCommandLine ParseCommandLine(const QStringList& arguments);
// The text of --help, translated.
QString CommandLineHelp();
// The name scripts and the report use, "check" for example.
QString CommandName(TCommand command);
