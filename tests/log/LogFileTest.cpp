/*
 * Tests TLogFile on real files. The tests cover where the monthly file name and its folder come
 * from, how the option flags shape each line, and what happens when the folder or file cannot be
 * written, the file is too large, the disk is full, the cross-process lock cannot be made, or four
 * processes write at once. Lines go into a year subfolder of the named folder, except in the
 * fallback folder, so the expected paths add a year that FileName() lacks. Clock sets the time the
 * log reads, and TTraceCapture collects trace lines for the checks.
 */
#include "log/LogFile.h"

#include "base/DateFormat.h"
#include "base/TextCodec.h"
#include "config/ConfigFixture.h"
#include "config/ConfigParameters.h"
#include "files/KvrFile.h"
#include "platform/FileTimes.h"
#include "platform/SystemInfo.h"
#include "support/LogChildProcesses.h"
#include "support/ScopedMount.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <sys/file.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file reads as empty, so it fails any comparison that expects
    // content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Identity(const TLogFile& log)
{
    // The log's address in upper-case hex, padded to four digits: an address of 0xab gives "[00AB]
    // ".
    return QLatin1Char('[') +
           QString::number(reinterpret_cast<quintptr>(&log), 16)
               .toUpper()
               .rightJustified(4, QLatin1Char('0')) +
           QStringLiteral("] ");
}

QString UserPart()
{
    // The login name cleaned the way a file-name part is cleaned, as it appears inside log names.
    return TKvrFile::PulisciNomeFile(GetLoginName(), false, QString());
}

// The program runs from <test>/bin/covastro and ServerDir is <test>/srv/Prog/Bin/.
class LogFileTest : public TConfigTest
{
protected:
    LogFileTest()
    {
        // Owner-only permissions, as the XDG base directory spec requires of a runtime folder.
        Environment.Set("XDG_RUNTIME_DIR", MakeFolder(QStringLiteral("runtime")));
        QFile::setPermissions(Folder.FilePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void UseServerDir(const QString& serverDir)
    {
        WriteConfiguration(ProgramFolder(), {QStringLiteral("KVRLauncher_ServerDir=") + serverDir});
    }
    QString DefaultServerDir()
    {
        // Makes <test>/srv/Prog/Bin, so the log folder beside it is srv/Prog/Archivio/Log/.
        const QString serverDir = MakeFolder(QStringLiteral("srv/Prog/Bin"));
        UseServerDir(serverDir);
        return serverDir;
    }
    QString LogFolder(const char* year) const
    {
        // LogFolder("2024") gives <test>/srv/Prog/Archivio/Log/2024/.
        return Folder.FilePath(QStringLiteral("srv/Prog/Archivio/Log/")) + QLatin1String(year) +
               QLatin1Char('/');
    }
    static QString LogName(const char* month)
    {
        // LogName("202403") gives covastro_202403_<user>.log.
        return QStringLiteral("covastro_") + QLatin1String(month) + QLatin1Char('_') + UserPart() +
               QStringLiteral(".log");
    }
    static QString FallbackFolder()
    {
        // The fallback folder has no year part, unlike the folders beside ServerDir.
        return GetLocalDataFolder(TSpecialFolder::CommonDocuments, true, false) +
               QStringLiteral("Archivio/Log/");
    }
    // With a ServerDir whose log folder cannot be written, a line goes to the fallback folder.
    void ExpectLineInTheFallback(const QString& serverDir)
    {
        // Resets the cache so this ServerDir is read even if another configuration was read
        // earlier.
        ResetParameterCacheForTesting();
        UseServerDir(serverDir);
        // The fallback folder lies outside the test folder, so an earlier line left there would
        // otherwise be appended to.
        QFile::remove(FallbackFolder() + LogName("202403"));
        TTraceCapture trace;
        TLogFile log(true);
        log.SetOpzioni(0);
        log.Log(QStringLiteral("altrove"));
        // The expected name is for March 2024, so this relies on the fixture clock's default
        // month, as the 2024 folders of tests without Clock.Set show.
        EXPECT_EQ(ReadAll(FallbackFolder() + LogName("202403")), QByteArray("altrove\r\n"));
        EXPECT_TRUE(trace.Contains(QStringLiteral("non è scrivibile.")));
        EXPECT_TRUE(trace.Contains(
            QStringLiteral("AccodaAlFileLog, non c'è accesso al path richiesto, salvo in locale ") +
            FallbackFolder()));
    }
};

} // namespace

TEST_F(LogFileTest, NameCarriesProgramMonthAndUserAndFolderLiesBesideServerDir)
{
    DefaultServerDir();
    Clock.Set(EncodeDateTime(2024, 3, 15, 9, 15, 2));
    TLogFile log(true);
    EXPECT_EQ(log.FileName(),
              Folder.FilePath(QStringLiteral("srv/Prog/Archivio/Log/")) + LogName("202403"));
    // The log folder does not exist yet, yet the first line below still creates it together with
    // its year folder.
    EXPECT_FALSE(log.Available());
    log.SetOpzioni(0);
    log.Log(QStringLiteral("prima riga"));
    EXPECT_EQ(ReadAll(LogFolder("2024") + LogName("202403")), QByteArray("prima riga\r\n"));
}

TEST_F(LogFileTest, WithoutServerDirTheProgramFolderGetsTheYearFolder)
{
    Clock.Set(EncodeDateTime(2024, 3, 15, 9, 15, 2));
    TLogFile log(true);
    // Without ServerDir the name sits in the program folder itself, and only writing adds the
    // 2024/ part.
    EXPECT_EQ(log.FileName(), ProgramFolder() + LogName("202403"));
    EXPECT_TRUE(log.Available());
    log.SetOpzioni(0);
    log.Log(QStringLiteral("riga"));
    EXPECT_EQ(ReadAll(ProgramFolder() + QStringLiteral("2024/") + LogName("202403")),
              QByteArray("riga\r\n"));
}

TEST_F(LogFileTest, CreatedInDecemberWritingInJanuaryKeepsTheMonthAndTakesTheNewYear)
{
    DefaultServerDir();
    Clock.Set(EncodeDateTime(2024, 12, 31, 23, 59, 50));
    TLogFile log(true);
    log.SetOpzioni(olfMostraDataOra);
    // The clock moves past New Year between creating and writing the log.
    Clock.Set(EncodeDateTime(2025, 1, 1, 0, 0, 5));
    log.Log(QStringLiteral("buon anno"));
    // The month in the name stays 202412 from creation, while the folder takes the year of the
    // write, 2025; the date reads dd/MM/yyyy hh:mm:ss followed by two spaces.
    EXPECT_EQ(ReadAll(LogFolder("2025") + LogName("202412")),
              QByteArray("01/01/2025 00:00:05  buon anno\r\n"));
    EXPECT_FALSE(QFileInfo::exists(LogFolder("2024")));
}

TEST_F(LogFileTest, LineFormatFollowsTheOptions)
{
    Clock.Set(EncodeDateTime(2024, 3, 15, 9, 15, 2));
    const struct
    {
        SetOfOpzioniLogfile Options;
        bool Handle;
        const char* Date;
        bool Traced;
    } cases[] = {
        {TutteLeOpzioniLogfile, true, "15/03/2024 09:15:02  ", true},
        {olfMostraHandle | olfMostraDataOra, true, "15/03/2024 09:15:02  ", false},
        {olfMostraHandle, true, "", false},
        {olfMostraDataOra, false, "15/03/2024 09:15:02  ", false},
        {olfMostraDebugString, false, "", true},
        {0, false, "", false},
    };
    for (const auto& c : cases) {
        TTraceCapture trace;
        TLogFile log(false);
        const QString path = Folder.FilePath(QStringLiteral("fmt/f.log"));
        // Every case appends to the same path, so the file is removed first to hold only that
        // case's line.
        QFile::remove(Folder.FilePath(QStringLiteral("fmt/2024/f.log")));
        log.SetFileName(path);
        log.SetOpzioni(c.Options);
        log.Log(QStringLiteral("Testo è qui"));
        // A handle prefix, then a date prefix, then the text and CRLF; the file holds that line as
        // ANSI bytes, as EncodeAnsi gives.
        const QString expected = (c.Handle ? Identity(log) : QString()) + QLatin1String(c.Date) +
                                 QStringLiteral("Testo è qui\r\n");
        EXPECT_EQ(ReadAll(Folder.FilePath(QStringLiteral("fmt/2024/f.log"))), EncodeAnsi(expected))
            << c.Options;
        // Only the cases with olfMostraDebugString also send the bare text to the trace.
        EXPECT_EQ(trace.Lines().contains(QStringLiteral("Testo è qui")), c.Traced) << c.Options;
        // LastRow holds the text without the handle or date prefixes.
        EXPECT_EQ(log.LastRow(), QStringLiteral("Testo è qui"));
    }
}

TEST_F(LogFileTest, IdentityHasAtLeastFourUpperCaseHexDigits)
{
    TLogFile log(false);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[[0-9A-F]{4,}\\] $"))
                    .match(Identity(log))
                    .hasMatch());
}

TEST_F(LogFileTest, InactiveLogWritesNothingAndKeepsTheLastRow)
{
    TLogFile log(false);
    log.SetFileName(Folder.FilePath(QStringLiteral("act/a.log")));
    log.SetOpzioni(0);
    log.Log(QStringLiteral("uno"));
    // After SetActive(false) a line is neither written nor kept as LastRow.
    log.SetActive(false);
    log.Log(QStringLiteral("due"));
    EXPECT_EQ(log.LastRow(), QStringLiteral("uno"));
    EXPECT_EQ(ReadAll(Folder.FilePath(QStringLiteral("act/2024/a.log"))), QByteArray("uno\r\n"));
}

TEST_F(LogFileTest, ListIsClearedAfterFiveLinesAndNoLineGoesOutTwice)
{
    TLogFile log(false);
    log.SetFileName(Folder.FilePath(QStringLiteral("five/a.log")));
    log.SetOpzioni(0);
    QByteArray expected;
    for (int i = 1; i <= 6; ++i) {
        log.Log(QString::number(i));
        expected += QByteArray::number(i) + "\r\n";
        // The pending list empties on the fifth line: sizes run 1, 2, 3, 4, 0, 1.
        EXPECT_EQ(log.PendingListSizeForTesting(), i % 5) << i;
    }
    // All six lines appear once each, so emptying the list neither loses nor repeats a line.
    EXPECT_EQ(ReadAll(Folder.FilePath(QStringLiteral("five/2024/a.log"))), expected);
}

TEST_F(LogFileTest, WaitLongerThanAMinuteAddsTheRealTime)
{
    TLogFile log(false);
    log.SetFileName(Folder.FilePath(QStringLiteral("late/a.log")));
    log.SetOpzioni(olfMostraDataOra);
    const TDateTime start = EncodeDateTime(2024, 3, 15, 9, 15, 2);
    // 61 seconds is just over a minute, and 60 is exactly one.
    for (const int secondsLater : {61, 60}) {
        // The first reading starts the line; the later ones come after the wait for the lock.
        auto readings = std::make_shared<int>(0);
        // The counter lives behind a shared pointer, so every copy of the clock lambda shares it;
        // a new counter per pass makes each line's first reading return start again.
        SetClockForTesting(
            [=] { return start + ((*readings)++ == 0 ? 0 : secondsLater * OneSecond); });
        log.Log(QStringLiteral("attesa ") + QString::number(secondsLater));
    }
    // 09:15:02 plus 61 s gives "Orario reale 09:16:03"; a wait of exactly 60 s adds nothing.
    EXPECT_EQ(ReadAll(Folder.FilePath(QStringLiteral("late/2024/a.log"))).toStdString(),
              "15/03/2024 09:15:02  attesa 61 Orario reale 09:16:03\r\n"
              "15/03/2024 09:15:02  attesa 60\r\n");
}

TEST_F(LogFileTest, FileOfTwentyMebibytesIsAppendedToAndOneByteMoreIsMovedAside)
{
    // LogFileMaxSize is the largest size still appended to; one byte more is moved aside.
    for (const qint64 size : {LogFileMaxSize, LogFileMaxSize + 1}) {
        // A fresh folder per pass keeps the first pass's big file out of the second.
        TTestFolder local;
        TLogFile log(false);
        log.SetFileName(local.FilePath(QStringLiteral("big.log")));
        log.SetOpzioni(0);
        const QString path = local.FilePath(QStringLiteral("2024/big.log"));
        QDir().mkpath(local.FilePath(QStringLiteral("2024")));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        file.close();
        // The name is taken before logging, while the big file still sits at path, which is the
        // state the log sees when it moves it.
        const QString movedName = TKvrFile::NomeFileProgressivo(path, 3);
        TTraceCapture trace;
        log.Log(QStringLiteral("nuova"));
        if (size == LogFileMaxSize) {
            // "nuova\r\n" adds 7 bytes to a file that was exactly at the limit.
            EXPECT_EQ(QFileInfo(path).size(), size + 7);
            EXPECT_FALSE(QFileInfo::exists(movedName));
        } else {
            // The moved file keeps the old content, and a new file at path starts with just this
            // line.
            EXPECT_EQ(ReadAll(path), QByteArray("nuova\r\n"));
            EXPECT_EQ(QFileInfo(movedName).size(), size);
            EXPECT_TRUE(trace.Contains(QStringLiteral("Il file \"") + path +
                                       QStringLiteral("\" è troppo grande, lo rinomino in \"") +
                                       movedName + QLatin1Char('"')));
        }
    }
}

TEST_F(LogFileTest, UnwritableLogFolderSendsTheLineToTheFallbackWithoutYear)
{
    // A file where the Archivio folder belongs makes the log folder impossible to create.
    Folder.WriteFile(QStringLiteral("blocked/Prog/Archivio"), "a file where the folder should be");
    ExpectLineInTheFallback(MakeFolder(QStringLiteral("blocked/Prog/Bin")));
}

TEST_F(LogFileTest, ReadOnlyFileSystemSendsTheLineToTheFallbackWithoutYear)
{
    TScopedMount readOnly(QStringLiteral("ro,size=64k"));
    // Mounting needs rights the test may lack, and then the test is skipped rather than failed.
    if (!readOnly.Mounted())
        GTEST_SKIP() << "no right to mount a read-only tmpfs";
    ExpectLineInTheFallback(readOnly.Path() + QStringLiteral("/Prog/Bin/"));
}

TEST_F(LogFileTest, LogFileHeldExclusivelyByAnotherSendsTheLineToTheFallback)
{
    DefaultServerDir();
    const QString path = LogFolder("2024") + LogName("202403");
    Folder.WriteFile(QStringLiteral("srv/Prog/Archivio/Log/2024/") + LogName("202403"),
                     "vecchia\r\n");
    QFile held(path);
    ASSERT_TRUE(held.open(QIODevice::ReadWrite));
    // flock locks belong to the open file description, so the log's own open conflicts with this
    // one even within the same process.
    ASSERT_EQ(::flock(held.handle(), LOCK_EX), 0);
    TTraceCapture trace;
    TLogFile log(true);
    log.SetOpzioni(0);
    log.Log(QStringLiteral("altrove"));
    EXPECT_TRUE(trace.Contains(QStringLiteral("> il file \"") + path +
                               QStringLiteral("\" non è scrivibile.")));
    EXPECT_EQ(ReadAll(FallbackFolder() + LogName("202403")), QByteArray("altrove\r\n"));
    // The held file keeps its old content, and the line goes to the fallback folder instead.
    EXPECT_EQ(ReadAll(path), QByteArray("vecchia\r\n"));
}

TEST_F(LogFileTest, FullDiskLosesOnlyThatCallsLine)
{
    TScopedMount small(QStringLiteral("size=64k"));
    if (!small.Mounted())
        GTEST_SKIP() << "no right to mount a tmpfs";
    TLogFile log(false);
    log.SetFileName(small.Path() + QStringLiteral("/a.log"));
    log.SetOpzioni(0);
    // 40 KiB fits on the 64 KiB filesystem; a second 40 KiB line cannot.
    log.Log(QString(40 * 1024, QLatin1Char('a')));
    TTraceCapture trace;
    log.Log(QString(40 * 1024, QLatin1Char('b')));
    EXPECT_TRUE(trace.Contains(QStringLiteral("*** AccodaAlFileLog - errore in scrittura:")));
    log.Log(QStringLiteral("dopo"));
    // The failed 'b' line leaves nothing behind, and the line after it is still appended.
    EXPECT_EQ(ReadAll(small.Path() + QStringLiteral("/2024/a.log")),
              QByteArray(40 * 1024, 'a') + "\r\ndopo\r\n");
}

TEST_F(LogFileTest, FourProcessesLogEveryLineOnceAndWhole)
{
    const QString target = Folder.FilePath(QStringLiteral("shared/covastro.log"));
    const QStringList tags = {QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"),
                              QStringLiteral("P4")};
    TLogChildren children(QStringLiteral(COVASTRO_LOG_CHILD),
                          Folder.FilePath(QStringLiteral("runtime")));
    for (const QString& tag : tags)
        children.Start({QStringLiteral("log"), target, QStringLiteral("5000"), tag});
    EXPECT_EQ(children.WaitAll(), QList<int>({0, 0, 0, 0}));

    QStringList written;
    // Subfolders are searched as well, since the file lands in a year folder; exactly one .log
    // file means every child chose the same file.
    QDirIterator files(Folder.FilePath(QStringLiteral("shared")), {QStringLiteral("*.log")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        written << files.next();
    ASSERT_EQ(written.size(), 1) << written.join(QLatin1Char(' ')).toStdString();
    // The combined file must hold every tagged line once, with no partial or foreign line.
    const TLineCheck check = CheckChildLines(ReadAll(written[0]), tags, 5000);
    EXPECT_EQ(check.Missing, 0);
    EXPECT_EQ(check.Duplicated, 0);
    EXPECT_EQ(check.Foreign, 0);
}

TEST_F(LogFileTest, WithoutALockTheLogStillWrites)
{
    // No runtime folder, and a temporary folder that is a file: the lock cannot be made.
    Environment.Set("XDG_RUNTIME_DIR", Folder.FilePath(QStringLiteral("missing")));
    // A file named as TMPDIR leaves no folder where the lock could be made.
    Environment.Set("TMPDIR", Folder.WriteFile(QStringLiteral("not-a-folder"), "x"));
    TTraceCapture trace;
    TLogFile log(false);
    log.SetFileName(Folder.FilePath(QStringLiteral("nolock/a.log")));
    log.SetOpzioni(0);
    log.Log(QStringLiteral("senza blocco"));
    // Failing to create the lock is traced, and the line below is still written.
    EXPECT_TRUE(trace.Contains(QStringLiteral("*** (TLogFile.Mutex.Create) ")));
    EXPECT_EQ(ReadAll(Folder.FilePath(QStringLiteral("nolock/2024/a.log"))),
              QByteArray("senza blocco\r\n"));
}

TEST_F(LogFileTest, SetFileNameExpandsMacrosAndChecksTheFolder)
{
    Environment.Set("LOGBASE", Folder.Path());
    TLogFile log(false);
    log.SetFileName(QStringLiteral("%LOGBASE%/bin/x.log"));
    // The program folder is <test>/bin/, so expanding %LOGBASE%/bin/x.log lands in it.
    EXPECT_EQ(log.FileName(), ProgramFolder() + QStringLiteral("x.log"));
    EXPECT_TRUE(log.Available());
    TTraceCapture trace;
    log.SetFileName(QStringLiteral("%LOGBASE%/manca/x.log"));
    EXPECT_FALSE(log.Available());
    // A folder that does not exist makes the log unavailable and traces a line starting with "***
    // ".
    EXPECT_FALSE(trace.Lines().filter(QRegularExpression(QStringLiteral("^\\*\\*\\* "))).isEmpty());
}

TEST_F(LogFileTest, ComputerAndVersionInformation)
{
    TLogFile log(false);
    // The machine name and the login name, separated by one space.
    EXPECT_EQ(log.InfoComputer(), GetMachineName() + QLatin1Char(' ') + GetLoginName());
    // Before the test writes bin/covastro, the version part is "?".
    EXPECT_EQ(log.InfoVersioneExe(), QStringLiteral("covastro v.?"));
    Folder.WriteFile(QStringLiteral("bin/covastro"), "programma");
    ASSERT_TRUE(PlatformSetFileLastWriteTime(ProgramFolder() + QStringLiteral("covastro"),
                                             EncodeDateTime(2024, 3, 11, 17, 45, 2)));
    // The version comes from the program file's last write time: 2024-03-11 17:45:02 gives
    // 20240311.174502.
    EXPECT_EQ(log.InfoVersioneExe(), QStringLiteral("covastro v.20240311.174502"));
}
