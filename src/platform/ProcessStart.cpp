/*
 * Turns a shell-style request into a program and its arguments in Resolve, then either starts it
 * detached or runs it and waits. Resolve finds the file in the working folder or on PATH, retrying
 * without ".exe", and chooses by kind: folders and readable non-executable files go to xdg-open,
 * ".sh" files to /bin/sh, and executables run directly. Results of 32 or less are shell errors
 * handed back unchanged.
 */
#include "platform/ProcessStart.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace {

struct TLaunch
{
    // A default TLaunch means file not found, so every bare "return {}" in Resolve reports that.
    int ShellResult = ShellErrorFileNotFound;
    QString Program;
    QStringList Arguments;
};

QString Unquoted(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('"')) &&
        trimmed.endsWith(QLatin1Char('"')))
        return trimmed.mid(1, trimmed.size() - 2);
    return trimmed;
}

QString WithoutExe(const QString& name)
{
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return name.left(name.size() - 4);
    return {};
}

// A bare name is a program on PATH unless the working folder holds it.
QString LocateOne(const QString& name, const QString& folder)
{
    if (name.isEmpty())
        return {};
    // A name with a folder part is taken relative to folder, or to the current folder when folder
    // is empty; an absolute name stays as it is.
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return QFileInfo::exists(QDir(folder).absoluteFilePath(name))
                   ? QDir(folder).absoluteFilePath(name)
                   : QString();
    const QString local = QDir(folder).absoluteFilePath(name);
    if (!folder.isEmpty() && QFileInfo::exists(local))
        return local;
    return QStandardPaths::findExecutable(name);
}

QString Locate(const QString& file, const QString& folder)
{
    const QString found = LocateOne(file, folder);
    // WithoutExe gives empty text for other names, which LocateOne turns into not found.
    return found.isEmpty() ? LocateOne(WithoutExe(file), folder) : found;
}

TLaunch Opener(const QString& path)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return {};
    return {ShellStarted, opener, {path}};
}

TLaunch Resolve(const TShellRequest& request)
{
    const QString path = Locate(Unquoted(request.File), request.Folder);
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    const QStringList arguments = QProcess::splitCommand(request.Parameters);
    // Folders and documents go to xdg-open without the parsed parameters.
    if (info.isDir())
        return Opener(path);
    if (path.endsWith(QLatin1String(".sh"), Qt::CaseInsensitive)) {
        if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
            return {ShellErrorAccessDenied, {}, {}};
        return {ShellStarted, QStringLiteral("/bin/sh"), QStringList{path} + arguments};
    }
    if (info.isExecutable())
        return {ShellStarted, path, arguments};
    if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
        return {ShellErrorAccessDenied, {}, {}};
    return Opener(path);
}

} // namespace

int PlatformShellExecute(const TShellRequest& request)
{
    const TLaunch launch = Resolve(request);
    if (launch.ShellResult <= 32)
        return launch.ShellResult;
    const bool started = QProcess::startDetached(launch.Program, launch.Arguments, request.Folder);
    return started ? ShellStarted : ShellErrorAccessDenied;
}

TProcessOutcome PlatformShellExecuteAndWait(const TShellRequest& request,
                                            const std::function<void()>& betweenSlices)
{
    const TLaunch launch = Resolve(request);
    if (launch.ShellResult <= 32)
        return {launch.ShellResult, std::nullopt};
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setWorkingDirectory(request.Folder);
    process.start(launch.Program, launch.Arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(-1))
        return {ShellErrorAccessDenied, std::nullopt};
    // Closing the child's input right after the start lets a program that reads standard input see
    // its end instead of waiting.
    process.closeWriteChannel();
    while (!process.waitForFinished(100) && process.state() != QProcess::NotRunning) {
        if (betweenSlices)
            betweenSlices();
    }
    // After a crash the outcome still reports that the process started, but it carries no exit
    // code.
    if (process.exitStatus() != QProcess::NormalExit)
        return {ShellStarted, std::nullopt};
    return {ShellStarted, process.exitCode()};
}
