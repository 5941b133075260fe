/*
 * Checks, creates, probes and opens folders after expanding path macros. ExistsEx and
 * ShellExecuteOpen go through ExplainFolder, which hands a missing folder to ExplainMissing.
 * ExplainMissing tries four explanations in a fixed order, keeps the first non-empty text, and
 * otherwise ends on a generic "does not exist".
 */
#include "files/KvrDirectory.h"

#include "base/TextUtils.h"
#include "base/Translate.h"
#include "config/PathMacros.h"
#include "files/IOUtils.h"
#include "platform/FileAttributes.h"
#include "platform/ProcessStart.h"

#include <QDir>

#include <stdexcept>

namespace {

QString Message(const char* pattern, const QStringList& args)
{
    return SafeFormat(TranslateText(pattern), args);
}

// A drive letter that is not there: the text of a Windows path read on this machine.
QString MissingDriveMessage(const QString& dir)
{
    // Only a text like "X:..." with a letter before the colon qualifies, and only when "X:" itself
    // is not an existing folder.
    if (dir.size() < 2 || dir.at(1) != QLatin1Char(':') || !IsAllLetters(dir.left(1)))
        return {};
    if (PlatformDirectoryExists(dir.left(2)))
        return {};
    return Message(N_("L'unità \"%s\" non esiste."), {dir.left(2)});
}

// Only a text before ":" that has no "/" can be meant as a drive; elsewhere ":" is a plain
// character of a name.
QString BadDriveMessage(const QString& dir)
{
    const QString drive = TextBefore(dir, QLatin1Char(':'));
    // One character before ":" is never reported here; a longer text with no "/" in it is reported
    // as a badly written drive.
    if (drive.size() < 2 || drive.contains(QLatin1Char('/')))
        return {};
    return Message(N_("L'unità \"%s\" non è indicata correttamente."), {drive});
}

// "//server/share/..." (or its Windows form with backslashes) names a share first.
QString MissingShareMessage(const QString& dir)
{
    const QChar delimiter = dir.isEmpty() ? QChar() : dir.at(0);
    if ((delimiter != QLatin1Char('/') && delimiter != QLatin1Char('\\')) ||
        !dir.startsWith(QString(2, delimiter)))
        return {};
    // For "//srv/sh/x" the parts are "srv", "sh" and "x", and the share checked is "//srv/sh";
    // with no share part it becomes "//srv/".
    const QStringList parts = dir.mid(2).split(delimiter);
    const QString share = parts.size() > 1 ? parts.at(1) : QString();
    const QString unc = QString(2, delimiter) + parts.at(0) + delimiter + share;
    if (PlatformDirectoryExists(unc))
        return {};
    return Message(N_("La cartella \"%s\" non è accessibile."), {unc});
}

QString WithoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Explains a missing folder by its deepest existing ancestor.
QString MissingChildMessage(const QString& dir)
{
    if (FolderOfPath(dir).isEmpty())
        return {};
    QString current = WithoutTrailingSlashes(dir);
    // Walks up one level per step, for at most 99 steps. For "/a/b/c" with only "/a" existing,
    // child "c" under "/a/b" fails, then child "b" under "/a" succeeds, so the message names "/a"
    // and "b".
    for (int step = 0; step < 99; ++step) {
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || current == QLatin1String("/"))
            break;
        const QString child = current.mid(slash + 1);
        // A slash at index 0 means the parent is the root.
        current = slash == 0 ? QStringLiteral("/") : current.left(slash);
        if (!child.isEmpty() && PlatformDirectoryExists(current))
            return Message(N_("Nella cartella \"%s\" non esiste la cartella \"%s\"."),
                           {current, child});
    }
    return {};
}

QString ExplainMissing(const QString& dir)
{
    for (const auto& explain :
         {MissingDriveMessage, BadDriveMessage, MissingShareMessage, MissingChildMessage}) {
        const QString msg = explain(dir);
        if (!msg.isEmpty())
            return msg;
    }
    return Message(N_("La cartella \"%s\" non esiste."), {dir});
}

// dir is already expanded.
bool ExplainFolder(const QString& dir, QString& msg)
{
    const bool exists = PlatformDirectoryExists(dir);
    // msg is set in every branch, so callers always get an explanation along with the answer.
    if (dir.isEmpty())
        msg = _("Nessuna cartella indicata.");
    else if (exists)
        msg = Message(N_("La cartella \"%s\" esiste."), {dir});
    else
        msg = ExplainMissing(dir);
    return exists;
}

} // namespace

bool TKvrDirectory::Exists(const QString& Directory)
{
    return PlatformDirectoryExists(ExpandPathMacros(Directory));
}

bool TKvrDirectory::ExistsEx(const QString& Directory, QString& msg)
{
    return ExplainFolder(ExpandPathMacros(Directory), msg);
}

bool TKvrDirectory::ForceDirectories(const QString& Directory)
{
    const QString dir = ExpandPathMacros(Directory);
    if (dir.isEmpty())
        throw std::invalid_argument("ForceDirectories: empty folder name");
    // The result of mkpath is not used; the answer is whether the folder exists afterwards, so an
    // already existing folder also gives true.
    QDir().mkpath(dir);
    return PlatformDirectoryExists(dir);
}

bool TKvrDirectory::IsWritable(const QString& Directory)
{
    return FolderIsWritable(ExpandPathMacros(Directory));
}

QString TKvrDirectory::ShellExecuteOpen(const QString& Directory)
{
    const QString dir = ExpandPathMacros(Directory);
    if (dir.isEmpty())
        return _("Non è indicata alcuna cartella.");
    QString msg;
    if (!ExplainFolder(dir, msg))
        return msg;
    PlatformShellExecute({QStringLiteral("open"), dir, {}, {}});
    // Reported as opened once the request is handed to the desktop; the shell's own result is not
    // looked at.
    return SafeFormat(_("Aperto cartella \"%s\""), {dir});
}
