/*
 * Writes the text of the /bin/sh scripts that run rclone: one copies or syncs a folder, the other
 * appends a remote folder's listing to a file. Every path and the exclude pattern go through
 * QuoteForShell, while Parameters and ExtraLine go in as written. The sync script stores rclone's
 * exit status in a file named after the script, and ResultFromStatusText turns that text back into
 * a code.
 */
#include "remote/RCloneScript.h"

#include "base/TextUtils.h"

#include <QStringList>

namespace {

const QString Blank = QStringLiteral(" ");

// A trailing backslash ends a Windows folder name and would only confuse rclone; "/" stays.
QString WithoutTrailingBackslash(const QString& folder)
{
    // Example: "C:\Dati\" becomes "C:\Dati".
    return folder.endsWith(QLatin1Char('\\')) ? folder.chopped(1) : folder;
}

// A comment ends at the line end, so control characters must not reach it.
QString CommentLine(const QString& text)
{
    return QStringLiteral("# ") + RemoveControlChars(text);
}

// The temporaries of an interrupted copy are nobody's files: never mirrored.
const QString CopyTemporaryPattern = QStringLiteral(".*.copia-??????");

// --no-traverse is added for every mode but sync: "copy", a blank mode or any other text.
QString ExtraOptions(const QString& mode)
{
    return IsSyncMode(mode) ? QString() : QStringLiteral(" --no-traverse ");
}

QString RCloneCommandLine(const TRCloneCommand& command)
{
    const QString& script = command.ScriptPath;
    // Parameters stays unquoted, so the shell splits it into separate options; standard output and
    // standard error go to files named after the script.
    return QuoteForShell(command.RClonePath) + Blank + QuoteForShell(SyncModeText(command.Mode)) +
           Blank + QuoteForShell(WithoutTrailingBackslash(command.Source)) + Blank +
           QuoteForShell(WithoutTrailingBackslash(command.Destination)) +
           QStringLiteral(" --verbose ") + ExtraOptions(command.Mode) +
           QStringLiteral(" --log-file ") + QuoteForShell(RCloneLogFile(script)) +
           QStringLiteral(" --exclude ") + QuoteForShell(CopyTemporaryPattern) + Blank +
           command.Parameters + QStringLiteral(" >") + QuoteForShell(RCloneOutFile(script)) +
           QStringLiteral(" 2>") + QuoteForShell(RCloneErrFile(script));
}

QString JoinLines(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

QString QuoteForShell(const QString& text)
{
    QString quoted = text;
    // Example: it's becomes 'it'\''s': the quote closes, an escaped quote follows, and a new quote
    // opens.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString SyncModeText(const QString& mode)
{
    return IsBlank(mode) ? QStringLiteral("copy") : mode;
}

bool IsSyncMode(const QString& mode)
{
    // Compared without regard to case, so "Sync" and "SYNC" count; a blank mode reads as copy and
    // never does.
    return SyncModeText(mode).compare(QLatin1String("sync"), Qt::CaseInsensitive) == 0;
}

QString RCloneLogFile(const QString& scriptPath)
{
    return scriptPath + QStringLiteral("_log.log");
}

QString RCloneOutFile(const QString& scriptPath)
{
    return scriptPath + QStringLiteral("_out.log");
}

QString RCloneErrFile(const QString& scriptPath)
{
    return scriptPath + QStringLiteral("_err.log");
}

QString RCloneStatusFile(const QString& scriptPath)
{
    return scriptPath + QStringLiteral("_errorlevel.log");
}

QString SyncScriptText(const TRCloneCommand& command)
{
    // The status echo must directly follow the rclone line: $? holds only the last command's
    // status, so any line placed between would be recorded instead.
    return JoinLines({
        QStringLiteral("#!/bin/sh"),
        CommentLine(QStringLiteral("Sincronizzazione ") + command.Source + QStringLiteral(" -> ") +
                    command.Destination),
        CommentLine(command.Stamp),
        QString(),
        command.ExtraLine,
        QString(),
        RCloneCommandLine(command),
        QStringLiteral("echo $? >") + QuoteForShell(RCloneStatusFile(command.ScriptPath)),
        QStringLiteral("echo ."),
        QStringLiteral("rm -f -- ") + QuoteForShell(command.ScriptPath),
        QStringLiteral("echo ."),
        QStringLiteral("echo ."),
    });
}

QString ListingScriptText(const QString& rclonePath, const QString& remoteFolder,
                          const QString& parameters, const QString& extraLine,
                          const QString& outputFile)
{
    return JoinLines({
        extraLine,
        QuoteForShell(rclonePath) + QStringLiteral(" lsf --format \"tp\" --recursive ") +
            QuoteForShell(remoteFolder) + Blank + parameters + QStringLiteral(" >> ") +
            QuoteForShell(outputFile),
    });
}

int ResultFromStatusText(const std::optional<QString>& statusText)
{
    if (!statusText)
        return SincroStatusUnreadable;
    bool ok = false;
    // Blanks and line ends are trimmed first, so "0\n" reads as 0; empty text or "12a" gives
    // SincroStatusUnreadable.
    const int status = TrimBlanksAndControls(*statusText).toInt(&ok);
    return ok ? status : SincroStatusUnreadable;
}
