/*
 * Keeps the available-files list in a server folder up to date and pushes the folder to a
 * configured rclone remote. With no single file named, every file under the folder is listed
 * afresh by ElencoCompleto. With one named, only that file's line is added or replaced in the
 * existing list. Nothing is saved or pushed when the list would be unchanged or cannot be built.
 * After a save attempt the folder is always synced, whether or not the save succeeded.
 */
#include "remote/ElencoFileDisponibili.h"

#include "base/DebugTrace.h"
#include "base/TextCodec.h"
#include "base/TextUtils.h"
#include "config/ConfigCipher.h"
#include "config/ConfigParameters.h"
#include "files/FindFile.h"
#include "files/IOUtils.h"
#include "files/KvrDirectory.h"
#include "files/WholeFile.h"
#include "platform/DurableFile.h"
#include "platform/FileTimes.h"
#include "platform/SystemInfo.h"
#include "remote/SincronizzaDirRClone.h"

#include <QFile>

#include <algorithm>
#include <optional>

namespace {

QString FileSystemPath(const QString& relative)
{
    // Names may arrive with "\" separators; they are turned into "/" before being joined to a
    // folder path.
    return QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Any code unit below 32, such as a tab or newline, counts; a newline in a name would split its
// entry when the list is read back by lines.
bool HasControlChars(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 32; });
}

// Compared without regard to case, so the list file itself is never listed.
bool IsListFile(const QString& path)
{
    return ExtractNamePart(path).compare(ElencoFileName, Qt::CaseInsensitive) == 0;
}

QString WithTrailingSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString ResolveFolder(const QString& folder)
{
    const QString resolved = folder.isEmpty() ? GetServerDir(false) : folder;
    // The trailing "/" lets file names be appended directly; an empty server folder stays empty,
    // so the caller can refuse it.
    return resolved.isEmpty() ? resolved : WithTrailingSlash(resolved);
}

QString Author()
{
    return ProgramFileName(true) + QLatin1Char(' ') + GetMachineName();
}

void TraceMissing(const QString& path)
{
    DebugTrace(QStringLiteral("*** Il file indicato non esiste \"") + path + QLatin1Char('"'));
}

// Nothing is returned when the file cannot be opened, which SingleFileLines treats like a missing
// list.
std::optional<QStringList> ReadListFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return SplitLines(DecodeText(file.readAll()));
}

void TraceUpdate(const TElencoUpdate& update, const QString& name)
{
    const QString found = QStringLiteral("Trovato \"") + name + QStringLiteral("\" in posizione ") +
                          QString::number(update.Position);
    switch (update.Change) {
    case TElencoChange::Added:
        DebugTrace(QStringLiteral("Non presente \"") + name + QStringLiteral("\". Lo aggiungo."));
        break;
    case TElencoChange::Replaced:
        DebugTrace(found + QStringLiteral(". Lo sostituisco."));
        break;
    case TElencoChange::Unchanged:
        DebugTrace(found + QStringLiteral(". E' identico. Non cambio niente."));
        break;
    }
}

// The lines to save, or nothing when the list must stay as it is.
std::optional<QStringList> SingleFileLines(const QString& folder, const QString& name)
{
    // A missing file leaves the list untouched rather than removing its line.
    const QString path = folder + FileSystemPath(name);
    const std::optional<TDateTime> modified = PlatformFileLastWriteTimeIfExists(path);
    if (!modified) {
        TraceMissing(path);
        return std::nullopt;
    }
    const QString listFile = folder + ElencoFileName;
    const std::optional<QStringList> lines =
        PlatformFileExists(listFile) ? ReadListFile(listFile) : std::nullopt;
    if (!lines) {
        TraceMissing(listFile);
        return std::nullopt;
    }
    const QString listName = ElencoListPath(name);
    const TElencoUpdate update =
        AggiornaRigaElenco(*lines, listName, ElencoEntryLine(listName, *modified), Author(), Now());
    TraceUpdate(update, name);
    // An identical line means no save and no remote sync, and the caller returns false.
    if (update.Change == TElencoChange::Unchanged)
        return std::nullopt;
    return update.Lines;
}

void CopyToRemote(const QString& folder)
{
    const QString remote = GetParameterConfiguration(QStringLiteral("RemoteServerDir"), QString());
    // Without a configured remote, the list stays only in the local folder.
    if (IsBlank(remote))
        return;
    const QString parameters = DecryptConfigValue(
        GetParameterConfiguration(QStringLiteral("RemoteServerDir_Parameters"), QString()));
    int result = 0;
    QStringList messages;
    try {
        Sincronizza_Dir_RClone(QString(), folder, remote, parameters, QString(), false, result,
                               &messages);
    } catch (...) {
        return;
    }
    // Messages are traced only when the sync reports a nonzero result.
    if (result == 0)
        return;
    for (const QString& message : std::as_const(messages))
        DebugTrace(QStringLiteral("AggiornaElencoFileDisponibili: ") + message);
}

bool SaveList(const QString& folder, const QStringList& lines)
{
    try {
        return WriteWholeFile(folder + ElencoFileName, ElencoFileBytes(lines));
    } catch (...) {
        return false;
    }
}

} // namespace

QList<REC_Info_File> ElencoFolderFiles(const QString& folder)
{
    TFindFile finder;
    // "*.*" with InSubFolders lists every file below the folder. Each path's relative part is cut
    // after the folder prefix, which ends in "/".
    finder.PathFileMask = folder + QStringLiteral("*.*");
    finder.InSubFolders = true;
    QList<REC_Info_File> files;
    for (const QString& path : finder.SearchForFiles()) {
        const QString relative = path.mid(folder.size());
        // The list itself and temporaries left by an interrupted copy are skipped.
        if (IsListFile(path) || PlatformIsCopyTemporary(ExtractNamePart(path)))
            continue;
        if (HasControlChars(relative)) {
            DebugTrace(QStringLiteral("** Nome non elencabile: ") + RemoveControlChars(relative));
            continue;
        }
        // A file that vanishes between the search and reading its time is left out.
        if (const std::optional<TDateTime> modified = PlatformFileLastWriteTimeIfExists(path))
            files.append({relative, *modified});
    }
    return files;
}

bool AggiornaElencoFileDisponibili(const QString& folder, const QString& singleFile)
{
    const QString resolved = ResolveFolder(folder);
    if (resolved.isEmpty() || !TKvrDirectory::Exists(resolved) ||
        !TKvrDirectory::IsWritable(resolved))
        return false;
    std::optional<QStringList> lines;
    if (singleFile.isEmpty())
        lines = ElencoCompleto(ElencoFolderFiles(resolved), Author(), Now());
    else
        lines = SingleFileLines(resolved, singleFile);
    if (!lines)
        return false;
    // The remote sync runs even when saving failed; the result reports only the save.
    const bool saved = SaveList(resolved, *lines);
    CopyToRemote(resolved);
    return saved;
}
