/*
 * Appends lines to a monthly log file for each program and user, shared by several processes. The
 * constructor opens a named lock and composes the path, which goes under the server's
 * Archivio/Log/ folder, beside the program when no server is configured, or into a local fallback
 * folder. Log adds a line to lsLog, takes the lock and hands the lines after posizionelog to
 * AccodaAlFileLog. That function writes into a year subfolder, falls back to the local folder when
 * the target cannot be written, and moves an oversized file aside. fMonthlyFileOf ties the path to
 * a program so it can be recomposed after a share is connected.
 */
#include "log/LogFile.h"

#include "base/DateFormat.h"
#include "base/DateText.h"
#include "base/DateTime.h"
#include "base/DebugTrace.h"
#include "base/TextCodec.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "config/ConfigParameters.h"
#include "config/PathMacros.h"
#include "files/IOUtils.h"
#include "files/KvrDirectory.h"
#include "files/KvrFile.h"
#include "platform/FileAppend.h"
#include "platform/NamedLock.h"
#include "platform/Session.h"
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

namespace {

constexpr qint64 OneMinuteMs = 60000;
// Exclusive upper bound, in milliseconds, of the random start pause.
constexpr int LongestStartDelayMs = 150;
// The list is cleared once it holds more lines than this.
constexpr int ClearAboveLines = 4;

QString ExceptionText(const std::exception& error)
{
    return QString::fromLocal8Bit(error.what());
}

QString NamePart(const QString& path)
{
    return path.mid(FolderOfPath(path).size());
}

QString SubFolderOf(TCartellaArchivio cartella)
{
    switch (cartella) {
    case TCartellaArchivio::caLog:
        break;
    }
    // caLog is the only value, and every value maps to Archivio/Log/.
    return QStringLiteral("Archivio/Log/");
}

QString YearFolder(const QString& folder)
{
    // The year is appended directly, so folder needs its trailing "/".
    return folder + FormatDateTime(QStringLiteral("yyyy"), Now()) + QLatin1Char('/');
}

// Creation failures go on: the writability check that follows sends the lines elsewhere.
void CreateFolder(const QString& folder, const QString& exceptionMarker)
{
    try {
        // ForceDirectories throws for an empty name; the exception is traced together with the
        // marker, which tells the two callers apart.
        if (!TKvrDirectory::ForceDirectories(folder))
            DebugTrace(QStringLiteral("*** AccodaAlFileLog - errore in creazione ") + folder);
    } catch (const std::exception& error) {
        DebugTrace(QStringLiteral("*** AccodaAlFileLog - errore in creazione ") + exceptionMarker +
                   ExceptionText(error));
    }
}

bool MustFallBack(const QString& folder, const QString& name)
{
    if (!TKvrDirectory::IsWritable(folder)) {
        DebugTrace(QStringLiteral("> la cartella \"") + folder +
                   QStringLiteral("\" non è scrivibile."));
        return true;
    }
    const QString path = folder + name;
    // A file that exists but cannot be opened exclusively also sends the lines to the fallback
    // folder.
    if (TKvrFile::Exists(path) && !TKvrFile::IsWritable(path)) {
        DebugTrace(QStringLiteral("> il file \"") + path + QStringLiteral("\" non è scrivibile."));
        return true;
    }
    return false;
}

// Empty when there is no local data folder: the lines must not land in the working folder.
QString FallBackFolder(TCartellaArchivio cartella)
{
    const QString folder = TLogFile::CartellaDiRipiego(cartella);
    DebugTrace(
        QStringLiteral("AccodaAlFileLog, non c'è accesso al path richiesto, salvo in locale ") +
        folder);
    if (folder.isEmpty()) {
        DebugTrace(QStringLiteral("*** AccodaAlFileLog - errore in creazione ") + folder);
        return {};
    }
    CreateFolder(folder, QStringLiteral("path(2):"));
    return folder;
}

void MoveAsideWhenTooLarge(const QString& path)
{
    // Only an existing file larger than LogFileMaxSize is renamed, to the next free name with
    // three hex digits, such as "x_001.log".
    if (!TKvrFile::Exists(path) || TKvrFile::GetFileSize(path) <= LogFileMaxSize)
        return;
    const QString newName = TKvrFile::NomeFileProgressivo(path, 3);
    TKvrFile::RenameFile(path, newName);
    DebugTrace(QStringLiteral("Il file \"") + path +
               QStringLiteral("\" è troppo grande, lo rinomino in \"") + newName +
               QLatin1Char('"'));
}

QByteArray EncodeLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return EncodeAnsi(text);
}

void WriteLines(const QString& path, const QStringList& lines)
{
    QString error;
    if (!AppendToFile(path, EncodeLines(lines), error))
        DebugTrace(QStringLiteral("*** AccodaAlFileLog - errore in scrittura:") + error);
}

// Services start many programs at once; a random pause spreads their first appends.
void StaggerWhenNotInteractive()
{
    if (!IsInteractiveSession())
        std::this_thread::sleep_for(
            std::chrono::milliseconds(QRandomGenerator::global()->bounded(LongestStartDelayMs)));
}

} // namespace

TLogFile::TLogFile(bool AttivaSubito)
{
    DebugTrace(QStringLiteral("TLogFile.Create inizio"));
    try {
        QString error;
        // When the lock cannot be opened, FMutex stays empty and AcquireMutex and ReleaseMutex
        // skip it, so logging goes on without the lock.
        FMutex = TNamedLock::Open(QLatin1String(LogFileMutexName), error);
        if (!FMutex)
            DebugTrace(QStringLiteral("*** (TLogFile.Mutex.Create) ") + error);
        // fMonthlyFileOf is set before the path so that FollowConnectedShare can recompose the
        // path for this program.
        fMonthlyFileOf = ProgramFileName(false);
        fFileName = ComposeLogFilePath(fMonthlyFileOf);
        StaggerWhenNotInteractive();
        if (AttivaSubito)
            CreaLogFile();
    } catch (const std::exception& error) {
        DebugTrace(QStringLiteral("*** (TLogFile.Create) ") + ExceptionText(error));
    }
    DebugTrace(QStringLiteral("TLogFile.Create fine"));
}

TLogFile::~TLogFile() = default;

QString TLogFile::ComposeLogFileName()
{
    return ComposeLogFileName(ProgramFileName(false));
}

QString TLogFile::ComposeLogFileName(const QString& program)
{
    const QString user = TKvrFile::PulisciNomeFile(GetLoginName(), false, QString());
    // Gives "<program>_<year><month>_<user>.log", with the login name cleaned of forbidden
    // characters but keeping its spaces.
    return program + QLatin1Char('_') + FormatDateTime(QStringLiteral("yyyymm"), Now()) +
           QLatin1Char('_') + user + QStringLiteral(".log");
}

QString TLogFile::ComposeLogFilePath()
{
    return ComposeLogFilePath(ProgramFileName(false));
}

QString TLogFile::ComposeLogFilePath(const QString& program)
{
    // When no server folder is configured, the log goes beside the program.
    if (GetConfiguredServerDir(true).isEmpty())
        return GetProgramFolder() + ComposeLogFileName(program);
    const QString base = GetServerDir(true);
    if (!base.isEmpty())
        return base + SubFolderOf(TCartellaArchivio::caLog) + ComposeLogFileName(program);
    // A share that is not mounted: the lines go where they go when the share cannot be written,
    // and nowhere (no file name) rather than into the working folder.
    const QString fallback = CartellaDiRipiego(TCartellaArchivio::caLog);
    return fallback.isEmpty() ? QString() : fallback + ComposeLogFileName(program);
}

QString TLogFile::CartellaDiRipiego(TCartellaArchivio cartella)
{
    const QString local = GetLocalDataFolder(TSpecialFolder::CommonDocuments, true, true);
    return local.isEmpty() ? QString() : local + SubFolderOf(cartella);
}

void TLogFile::CreaLogFile()
{
    // Cleared first, so a failed check or an exception leaves the log unavailable.
    fAvailable = false;
    try {
        const QString folder = FolderOfPath(fFileName);
        QString reason;
        if (folder.isEmpty() || TKvrDirectory::ExistsEx(folder, reason))
            fAvailable = true;
        else
            DebugTrace(QStringLiteral("*** ") + reason);
    } catch (const std::exception& error) {
        DebugTrace(QStringLiteral("*** (CreaLogFile) ") + ExceptionText(error));
    }
}

void TLogFile::SetFileName(const QString& value)
{
    // An explicit name unties the file from any program, so FollowConnectedShare leaves it as it
    // is. UseMonthlyFileOf sets the tie again after calling this, and in that order, because this
    // function clears it.
    fMonthlyFileOf.clear();
    fFileName = ExpandPathMacros(value);
    CreaLogFile();
}

void TLogFile::UseMonthlyFileOf(const QString& program)
{
    SetFileName(ComposeLogFilePath(program));
    fMonthlyFileOf = program;
}

void TLogFile::FollowConnectedShare()
{
    const QString before = fFileName;
    if (!fMonthlyFileOf.isEmpty())
        fFileName = ComposeLogFilePath(fMonthlyFileOf);
    // Rechecks only when the path changed or the last check failed.
    if (fFileName != before || !Available())
        CreaLogFile();
}

QString TLogFile::GetInfoComputer()
{
    if (fInfoComputer.isEmpty())
        fInfoComputer = GetMachineName() + QLatin1Char(' ') + GetLoginName();
    return fInfoComputer;
}

QString TLogFile::GetInfoVersioneExe() const
{
    const TDateTime modified = FileLastWriteTime(GetProgramFolder() + GetProgramFileName());
    // The executable's modification time stands as its version, and "?" is shown when that time is
    // not valid.
    const QString version = IsValidDateTime(modified)
                                ? FormatDateTime(QStringLiteral("yyyymmdd.hhnnss"), modified)
                                : QStringLiteral("?");
    return GetProgramFileName() + QStringLiteral(" v.") + version;
}

QString TLogFile::BuildLine(const QString& text, TDateTime now) const
{
    QString line;
    // The object's address in upper-case hex, at least four digits long, tells apart the log
    // objects of one process.
    if (fOpzioni & olfMostraHandle)
        line += QLatin1Char('[') +
                QString::number(reinterpret_cast<quintptr>(this), 16)
                    .toUpper()
                    .rightJustified(4, QLatin1Char('0')) +
                QStringLiteral("] ");
    if (fOpzioni & olfMostraDataOra)
        line += DateToStr(now) + QLatin1Char(' ') + TimeToStr(now) + QStringLiteral("  ");
    return line + text;
}

void TLogFile::AcquireMutex()
{
    QString error;
    if (FMutex && !FMutex->Acquire(error))
        DebugTrace(QStringLiteral("** (TLogFile.Mutex.Acquire) ") + error);
}

void TLogFile::ReleaseMutex()
{
    QString error;
    if (FMutex && !FMutex->Release(error))
        DebugTrace(QStringLiteral("*** (TLogFile.Mutex.Release) ") + error);
}

// Called right after AcquireMutex, so it measures the wait for the lock. TDateTime counts days,
// hence the scaling to milliseconds. A wait over one minute tags the line just added with the real
// time.
void TLogFile::NoteLateWrite(TDateTime start)
{
    const TDateTime now = Now();
    // Whole milliseconds, so a wait of exactly one minute is not noted by a rounding error.
    if (std::llround((now - start) * MSecsPerDay) <= OneMinuteMs)
        return;
    lsLog.last() += QLatin1Char(' ') + SafeFormat(_("Orario reale %s"), {TimeToStr(now)});
}

void TLogFile::Log(const QString& text)
{
    if (!fActive)
        return;
    const TDateTime start = Now();
    if (fOpzioni & olfMostraDebugString)
        DebugTrace(text);
    fLastRow = text;
    lsLog.append(BuildLine(text, start));
    // The lock spans the write so that processes sharing the file do not interleave their appends;
    // a std::exception from the write is caught, so the release below still runs.
    AcquireMutex();
    NoteLateWrite(start);
    try {
        AccodaAlFileLog(lsLog, posizionelog, fFileName, TCartellaArchivio::caLog, true);
    } catch (const std::exception& error) {
        DebugTrace(QStringLiteral("*** (TLogFile.AccodaAlFileLog) ") + ExceptionText(error));
    }
    ReleaseMutex();
    // Written lines are kept until more than four are held; then the list and its position
    // restart, so at most five lines stay in memory.
    if (lsLog.size() > ClearAboveLines) {
        lsLog.clear();
        posizionelog = 0;
    }
}

void TLogFile::AccodaAlFileLog(const QStringList& lines, int& posizione, const QString& fileName,
                               TCartellaArchivio cartella, bool ControllaScrivibile)
{
    // Only the lines from posizione on are written, and a negative value counts as 0. With three
    // lines and posizione 2, just the third line is written and posizione becomes 3.
    AccodaAlFileLog(lines.mid(qMax(posizione, 0)), fileName, cartella, ControllaScrivibile);
    posizione = int(lines.size());
}

void TLogFile::AccodaAlFileLog(const QStringList& lines, const QString& fileName,
                               TCartellaArchivio cartella, bool ControllaScrivibile)
{
    // Nothing is written while the application shuts down, or when there are no lines or no file
    // name.
    if (QCoreApplication::closingDown() || lines.isEmpty() || fileName.isEmpty())
        return;
    QString folder = FolderOfPath(fileName);
    const QString name = NamePart(fileName);
    // A bare file name goes under the server's archive folder.
    if (folder.isEmpty())
        folder = GetServerDir(true) + SubFolderOf(cartella);
    // The year subfolder is added to every folder, so the file actually lands in
    // <folder>/<year>/<name>; the fallback folder gets no year subfolder.
    folder = YearFolder(folder);
    CreateFolder(folder, QStringLiteral("path(1):"));
    if (ControllaScrivibile && MustFallBack(folder, name)) {
        folder = FallBackFolder(cartella);
        // With no fallback folder the lines are dropped.
        if (folder.isEmpty())
            return;
    }
    const QString path = folder + name;
    // Rotation comes before the append, so the new lines start the fresh file.
    MoveAsideWhenTooLarge(path);
    WriteLines(path, lines);
}
