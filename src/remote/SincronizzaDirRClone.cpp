/*
 * Copies or syncs a folder between a local path and a cloud one by writing a shell script that
 * runs rclone, running it hidden and waiting, then reading back the exit status the script leaves
 * in a file. Sincronizza_Dir_RClone checks its inputs with CheckFolders, then Transfer writes,
 * runs and cleans up the script. When asked, Verify lists both sides, the cloud one through a
 * second rclone script that lists into a text file and the local one through a file search, and
 * compares them. Scripts live in private folders under %TEMP%, and each outcome is a Sincro code
 * or rclone's own status.
 */
#include "remote/SincronizzaDirRClone.h"

#include "base/DateFormat.h"
#include "base/DebugTrace.h"
#include "base/TextCodec.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "config/PathMacros.h"
#include "files/EliminaFileVecchi.h"
#include "files/FindFile.h"
#include "files/IOUtils.h"
#include "files/ShellExecute.h"
#include "files/WholeFile.h"
#include "platform/DurableFile.h"
#include "platform/FileAttributes.h"
#include "platform/FileTimes.h"
#include "platform/PrivateFolder.h"
#include "platform/SystemInfo.h"
#include "remote/CloudDir.h"
#include "remote/RCloneScript.h"
#include "remote/RCloneVerify.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

namespace {

constexpr int HiddenWindow = 0;
// Age limit handed to EliminaFileVecchi when the script folder is cleared after each run.
constexpr double ResultFilesMaxAgeDays = 0.5;

const QLatin1String SyncFolder("Palvorex/RemoteServerDir");
const QLatin1String ListingFolder("Palvorex/KvrLauncher");

QString TempFolder()
{
    QString temp = ExpandPathMacros(QStringLiteral("%TEMP%"));
    // A trailing "/" is dropped so UnderTemp never writes "//": "/tmp/" becomes "/tmp".
    return temp.endsWith(QLatin1Char('/')) ? temp.chopped(1) : temp;
}

QString UnderTemp(QLatin1String folder)
{
    // Always ends in "/", so callers append a file name directly.
    return TempFolder() + QLatin1Char('/') + folder + QLatin1Char('/');
}

QString ScriptFolder()
{
    return UnderTemp(SyncFolder);
}

// The process id tells two running programs apart, as the window handle does elsewhere.
QString SyncScriptPath()
{
    // The name changes each second and with the process id; the same process running twice in one
    // second reuses it, which is why RemoveResultFiles runs before each run.
    return ScriptFolder() + QStringLiteral("CloudSincro_") +
           FormatDateTime(QStringLiteral("yyyymmdd_hhnnss"), Now()) + QLatin1Char('_') +
           QString::number(QCoreApplication::applicationPid()) + QStringLiteral("_.sh");
}

QString RunStamp()
{
    return DateTimeToStr(Now()) + QLatin1Char(' ') + GetMachineName() + QLatin1Char(' ') +
           GetLoginName();
}

std::optional<QString> ReadWholeText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // nullopt only when the file cannot be opened, so a missing file and an empty one are told
    // apart.
    return QString::fromUtf8(file.readAll());
}

void AddMessage(QStringList& messages, const char* pattern, const QString& value)
{
    // The pattern is translated at the call, with value as its one argument.
    messages << SafeFormat(TranslateText(pattern), {value});
}

int CheckFolders(const QString& rclone, const QString& source, const QString& destination,
                 QStringList& messages)
{
    // Checks run in this order and the first failure is returned; a missing program and a missing
    // source share SincroMissingProgramOrSource.
    if (rclone.isEmpty()) {
        messages << _("Programma \"rclone\" non disponibile.");
        return SincroMissingProgramOrSource;
    }
    if (IsBlank(source)) {
        messages << _("La cartella di origine non è stata indicata.");
        return SincroMissingProgramOrSource;
    }
    if (IsBlank(destination)) {
        messages << _("La cartella di destinazione non è stata indicata.");
        return SincroMissingDestination;
    }
    // Exactly one side must be cloud: two local or two cloud folders are refused.
    if (IsCloudDir(source) == IsCloudDir(destination)) {
        messages << _("Le cartelle non possono essere entrambe cloud o entrambe locali.");
        return SincroSameKind;
    }
    return SincroOk;
}

// A status file left by an earlier run in the same second must not be read as this run's.
void RemoveResultFiles(const QString& script)
{
    for (const QString& file : {RCloneLogFile(script), RCloneOutFile(script), RCloneErrFile(script),
                                RCloneStatusFile(script)})
        QFile::remove(file);
}

// UTF-8 with LF line ends: the shell would take a CR for part of the last word of a line.
// The folder is this
// user's alone, because the script carries the deciphered parameters and whoever could
// replace it or its status file would choose what runs and what the result says.
bool WriteScript(QLatin1String folder, const QString& path, const QString& text)
{
    // Nothing is written when the private folder cannot be made.
    if (!MakePrivateFolder(TempFolder(), folder)) {
        DebugTrace(QStringLiteral("** Cartella non riservata all'utente: ") + UnderTemp(folder));
        return false;
    }
    return WriteWholeFile(path, text.toUtf8());
}

int WriteSyncScript(const TRCloneCommand& command, QStringList& messages)
{
    // A script already there is run only when this run wrote it.
    if (WriteScript(SyncFolder, command.ScriptPath, SyncScriptText(command)) &&
        PlatformFileExists(command.ScriptPath)) {
        // Old result files are removed after the script is written and before it runs.
        RemoveResultFiles(command.ScriptPath);
        return SincroOk;
    }
    AddMessage(messages, N_("Il file batch \"%s\" non è stato creato."), command.ScriptPath);
    return SincroScriptNotCreated;
}

int RunSyncScript(const QString& script)
{
    DebugTrace(QStringLiteral("> Avvia il comando batch..."));
    ShellExecuteAndWait(QStringLiteral("open"), script, QString(), FolderOfPath(script),
                        HiddenWindow, true);
    // The shell's return value is not used: the result comes only from the status file, so a
    // script that stopped before its echo line gives SincroStatusUnreadable.
    const int result = ResultFromStatusText(ReadWholeText(RCloneStatusFile(script)));
    DebugTrace(QStringLiteral("> esito_out=") + QString::number(result));
    return result;
}

void CleanUpAfterRun(const QString& script)
{
    // The script removes itself once it reaches its last lines; this covers runs that stopped
    // earlier, and then older files in the folder are aged out.
    if (PlatformFileExists(script))
        QFile::remove(script);
    EliminaFileVecchi(ScriptFolder(), QString(), false, ResultFilesMaxAgeDays, false, -1);
}

// Hidden files too: rclone copies them.
QList<REC_Info_File> ListLocalFiles(const QString& folder)
{
    // Example: folder "/data" gives prefix "/data/", and "/data/sub/a.txt" is listed as
    // "sub/a.txt".
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    TFindFile finder;
    finder.PathFileMask = prefix + QStringLiteral("*");
    finder.FileAttr = faReadOnly | faHidden | faSysFile | faArchive;
    finder.InSubFolders = true;
    QList<REC_Info_File> files;
    for (const QString& path : finder.SearchForFiles()) {
        if (PlatformIsCopyTemporary(ExtractNamePart(path)))
            continue; // not mirrored either
        // Files whose time cannot be read are left out.
        if (const std::optional<TDateTime> when = PlatformFileLastWriteTimeIfExists(path))
            files.append({path.mid(prefix.size()), *when});
    }
    return files;
}

struct TListingFiles
{
    QString Script;
    QString Output;
};

TListingFiles ListingFiles()
{
    // Script and output share one prefix stamped to the second.
    const QString prefix = UnderTemp(ListingFolder) + QStringLiteral("RClone") +
                           FormatDateTime(QStringLiteral("yyyymmdd_hhnnss"), Now());
    return {prefix + QStringLiteral("_batch_rclone.sh"), prefix + QStringLiteral("_rclone.txt")};
}

QString LastLongLine(const QString& path)
{
    const QStringList lines = SplitLines(ReadWholeText(path).value_or(QString()));
    // Scans from the end for the first line over 4 characters; empty when there is none or the
    // file cannot be read.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->size() > 4)
            return *line;
    }
    return {};
}

TInfoFileListing FailedListing(int code, const QString& output)
{
    TInfoFileListing listing;
    listing.Code = code;
    listing.Messages << SafeFormat(_("Errore %s durante ShellExecute."), {QString::number(code)});
    if (PlatformFileExists(output))
        listing.Messages << LastLongLine(output);
    return listing;
}

TInfoFileListing RunListing(const TListingFiles& files)
{
    // Unlike the sync script, the listing relies on ShellExecuteAndWait's return: any nonzero
    // value fails, with that value as the code.
    const int code = ShellExecuteAndWait(QStringLiteral("open"), files.Script, QString(), QString(),
                                         HiddenWindow, true);
    if (code != 0)
        return FailedListing(code, files.Output);
    const std::optional<QString> output =
        PlatformFileExists(files.Output) ? ReadWholeText(files.Output) : std::nullopt;
    if (!output) {
        TInfoFileListing listing;
        listing.Code = SincroListingMissing;
        AddMessage(listing.Messages,
                   "Il risultato del comando per la copia da cloud \"%s\" non risulta presente",
                   files.Output);
        return listing;
    }
    // Removed once read and before parsing, so a listing that fails to parse leaves no output file
    // behind.
    QFile::remove(files.Output);
    return ParseRCloneListing(*output);
}

TInfoFileListing ListCloudFiles(const QString& rclone, const QString& folder,
                                const QString& parameters, const QString& extraLine)
{
    const TListingFiles files = ListingFiles();
    const bool written =
        WriteScript(ListingFolder, files.Script,
                    ListingScriptText(rclone, folder, parameters, extraLine, files.Output)) &&
        PlatformFileExists(files.Script);
    TInfoFileListing listing;
    if (!written) {
        listing.Code = SincroListingScriptNotCreated;
        AddMessage(listing.Messages, "Il comando per la copia da cloud \"%s\" non è stato creato",
                   files.Script);
        return listing;
    }
    QFile::remove(files.Output); // the listing appends
    listing = RunListing(files);
    // The listing script has no line that removes it, so it is removed here.
    QFile::remove(files.Script);
    return listing;
}

TInfoFileListing ListSide(const QString& rclone, const QString& folder, const QString& parameters,
                          const QString& extraLine)
{
    // A local listing never reports failure: Code stays 0 and an empty folder gives an empty list.
    if (IsCloudDir(folder))
        return ListCloudFiles(rclone, folder, parameters, extraLine);
    TInfoFileListing listing;
    listing.Files = ListLocalFiles(folder);
    return listing;
}

int Verify(const TRCloneCommand& command, QStringList& messages)
{
    const auto side = [&](const QString& folder) {
        return ListSide(command.RClonePath, folder, command.Parameters, command.ExtraLine);
    };
    const TInfoFileListing source = side(command.Source);
    // The destination is listed only when the source listing succeeded; the loop then returns the
    // first failing code with its messages.
    const TInfoFileListing target =
        source.Code == SincroOk ? side(command.Destination) : TInfoFileListing();
    for (const TInfoFileListing* listing : {&source, &target}) {
        if (listing->Code != SincroOk) {
            messages << listing->Messages;
            return listing->Code;
        }
    }
    const TArr_Operazione_File operations = ConfrontaElenchiFile(source.Files, target.Files);
    messages << OperationMessages(operations);
    // Any file missing or older at the destination gives SincroNotTransferred, with one message
    // per file.
    return operations.isEmpty() ? SincroOk : SincroNotTransferred;
}

int Transfer(const TRCloneCommand& command, QStringList& messages)
{
    int result = WriteSyncScript(command, messages);
    if (result == SincroOk)
        result = RunSyncScript(command.ScriptPath);
    // Reached both when the script was not written and when rclone exited nonzero; the script is
    // cleaned up in every case.
    if (result != SincroOk) {
        AddMessage(messages, N_("Errore %s durante ShellExecute()."), QString::number(result));
        DebugTrace(QStringLiteral("> Puoi vedere il log in \"") +
                   RCloneLogFile(command.ScriptPath) + QLatin1Char('"'));
    }
    CleanUpAfterRun(command.ScriptPath);
    return result;
}

} // namespace

QString RCloneProgramPath()
{
    const QString installed =
        ExpandPathMacros(QStringLiteral("%ProgramData%/Palvorex/TerzeParti/rclone/rclone"));
    // A bundled rclone under %ProgramData% is preferred; otherwise PATH is searched, and an empty
    // result is caught by CheckFolders.
    if (PlatformFileExists(installed) && QFileInfo(installed).isExecutable())
        return installed;
    return QStandardPaths::findExecutable(QStringLiteral("rclone"));
}

void Sincronizza_Dir_RClone(const QString& mode, const QString& source, const QString& destination,
                            const QString& parameters, const QString& extraLine, bool verify,
                            int& result, QStringList* messages)
{
    DebugTrace(QStringLiteral("> Sincronizza_Dir  \"") + mode + QStringLiteral("\" \"") + source +
               QStringLiteral("\" \"") + destination + QLatin1Char('"'));
    QStringList ownMessages;
    // messages may be null; out is cleared first, so the caller sees only this run's lines.
    QStringList& out = messages ? *messages : ownMessages;
    out.clear();
    // The script path and stamp are fixed here, once, before any check.
    const TRCloneCommand command{RCloneProgramPath(), mode,      source,           destination,
                                 parameters,          extraLine, SyncScriptPath(), RunStamp()};
    result = CheckFolders(command.RClonePath, source, destination, out);
    if (result != SincroOk)
        return;
    result = Transfer(command, out);
    // Verification runs only after a successful transfer and replaces its result.
    if (result == SincroOk && verify)
        result = Verify(command, out);
}
