// The shell scripts that run rclone, and the result codes read back from them.
#pragma once

#include <QString>

#include <optional>

// Result codes of Sincronizza_Dir_RClone; any other value is rclone's own exit status.
inline constexpr int SincroOk = 0;
inline constexpr int SincroMissingProgramOrSource = -1;
inline constexpr int SincroMissingDestination = -2;
inline constexpr int SincroSameKind = -3;
inline constexpr int SincroStatusUnreadable = -3;
inline constexpr int SincroNotTransferred = -8;
inline constexpr int SincroListingMissing = -11;
inline constexpr int SincroListingBadTime = -12;
inline constexpr int SincroScriptNotCreated = -15;
inline constexpr int SincroListingScriptNotCreated = 241;

// Single quotes for the POSIX shell, each ' written as '\'': nothing inside is expanded,
// so blanks, quotes, "$", backticks and ";" reach the program as they are.
QString QuoteForShell(const QString& text);

// "copy" for a blank mode, otherwise the mode as written.
QString SyncModeText(const QString& mode);
bool IsSyncMode(const QString& mode);

struct TRCloneCommand
{
    QString RClonePath;
    QString Mode; // as the caller gave it
    QString Source;
    QString Destination;
    // Options inserted as written: they are part of the command line on purpose.
    QString Parameters;
    // A command line of its own before rclone runs, inserted as written.
    QString ExtraLine;
    QString ScriptPath;
    // Date, time, machine and user of the run, kept as a comment.
    QString Stamp;
};

// rclone's log, standard output and standard error, and its exit status as text.
QString RCloneLogFile(const QString& scriptPath);
QString RCloneOutFile(const QString& scriptPath);
QString RCloneErrFile(const QString& scriptPath);
QString RCloneStatusFile(const QString& scriptPath);

// The /bin/sh script of one copy or sync: it runs rclone, writes the exit status file and
// removes itself. Lines end with LF, as the shell needs.
QString SyncScriptText(const TRCloneCommand& command);

// The listing of a remote folder, appended to outputFile as "yyyy-mm-dd hh:nn:ss;path" lines.
QString ListingScriptText(const QString& rclonePath, const QString& remoteFolder,
                          const QString& parameters, const QString& extraLine,
                          const QString& outputFile);

// The exit status written by the script; SincroStatusUnreadable when there is no file or it
// does not hold a whole number (a run cut short must never read as success).
int ResultFromStatusText(const std::optional<QString>& statusText);
