// The program's permanent log: one line per event, appended at once under a lock shared by every
// process of the family, in a monthly file per program and user.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class TNamedLock;

enum TOpzioneLogfile
{
    olfMostraDebugString = 0x1,
    olfMostraDataOra = 0x2,
    olfMostraHandle = 0x4,
};
using SetOfOpzioniLogfile = unsigned;
inline constexpr SetOfOpzioniLogfile TutteLeOpzioniLogfile =
    olfMostraDebugString | olfMostraDataOra | olfMostraHandle;

// The archive sub-folders that appends can go to.
enum class TCartellaArchivio
{
    caLog, // "Archivio/Log/"
};

inline constexpr const char* LogFileMutexName = "Palvorex_TLogFile_Mutex_LockPerAccodaAlFile";
// A file larger than this is moved aside before the next append.
inline constexpr qint64 LogFileMaxSize = 20971520;

class TLogFile
{
public:
    explicit TLogFile(bool AttivaSubito);
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    void Log(const QString& text);
    void CreaLogFile();
    // Connects ServerDir when it lies on a network share, then checks the log folder again.
    void ConnettiCartellaDiRete();

    // Appends lines[posizione..] and moves posizione past them.
    static void AccodaAlFileLog(const QStringList& lines, int& posizione, const QString& fileName,
                                TCartellaArchivio cartella, bool ControllaScrivibile);
    static void AccodaAlFileLog(const QStringList& lines, const QString& fileName,
                                TCartellaArchivio cartella, bool ControllaScrivibile);

    QString FileName() const { return fFileName; }
    void SetFileName(const QString& value);
    // The monthly file of program beside ServerDir, composed again once the share that holds
    // ServerDir is connected.
    void UseMonthlyFileOf(const QString& program);
    bool Active() const { return fActive; }
    void SetActive(bool value) { fActive = value; }
    bool Available() const { return fAvailable; }
    SetOfOpzioniLogfile Opzioni() const { return fOpzioni; }
    void SetOpzioni(SetOfOpzioniLogfile value) { fOpzioni = value; }
    QString LastRow() const { return fLastRow; }
    QString InfoComputer() { return GetInfoComputer(); }
    QString InfoVersioneExe() const { return GetInfoVersioneExe(); }

    QString GetInfoComputer();
    QString GetInfoVersioneExe() const;
    // The lines kept in memory; never more than five.
    qsizetype PendingListSizeForTesting() const { return lsLog.size(); }

    // "<program>_yyyymm_<user>.log" for the month of now.
    static QString ComposeLogFileName();
    // The same for another program of the family, whose monthly log this process shares.
    static QString ComposeLogFileName(const QString& program);
    // The folder beside ServerDir (or the program's folder) and the fallback folder.
    static QString ComposeLogFilePath();
    static QString ComposeLogFilePath(const QString& program);
    static QString CartellaDiRipiego(TCartellaArchivio cartella);

private:
    QString BuildLine(const QString& text, double now) const;
    void FollowConnectedShare();
    void AcquireMutex();
    void ReleaseMutex();
    void NoteLateWrite(double start);

    QString fFileName;
    // The program whose monthly file fFileName is; empty for a name the caller set.
    QString fMonthlyFileOf;
    bool fAvailable = false;
    bool fActive = true;
    QStringList lsLog;
    int posizionelog = 0;
    SetOfOpzioniLogfile fOpzioni = TutteLeOpzioniLogfile;
    QString fLastRow;
    QString fInfoComputer;
    std::unique_ptr<TNamedLock> FMutex;
};
