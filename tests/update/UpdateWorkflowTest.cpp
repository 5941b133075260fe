/*
 * Tests the update workflow through a fixture that publishes vendor files on a test HTTP server,
 * installs files into ServerDir, and records what the screen shows, logs, asks and warns. Backup
 * tests cover rotating ServerDir's numbered copies beside it and the check for a copy made today.
 * Read tests cover LeggiSito listing row states and enabling the run only when today's backup
 * exists. Run tests cover EseguiAggiornamento installing nothing if any row fails, starting the
 * tool and scripts, and stopping on FermaTutto. Runs need a read and today's backup first, as
 * RunTest's SetUp does. The last test shows an unmounted share stopping every action before it
 * touches anything.
 */
#include "base/MessagePump.h"
#include "config/ConfigParameters.h"
#include "platform/FileTimes.h"
#include "support/GzipBytes.h"
#include "update/BackupCopies.h"
#include "update/UpdateRow.h"
#include "update/WorkflowFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <functional>

namespace {

// Installed copies carry January; updated vendor files carry the later February time.
const TDateTime January = EncodeDateTime(2024, 1, 10, 9, 0, 0);
const TDateTime February = EncodeDateTime(2024, 2, 20, 16, 30, 0);

// Returns the numbers of the copies that exist among .old-1 to .old-6. Looking up to 6 shows that
// rotation never leaves a sixth copy.
QStringList BackupsOf(const QString& serverFolder)
{
    QStringList present;
    for (int n = 1; n <= 6; ++n) {
        if (QDir(serverFolder + QStringLiteral(".old-%1").arg(n)).exists())
            present << QString::number(n);
    }
    return present;
}

// Started programs run on their own; wait a bounded while for what they leave behind.
QByteArray WaitForFile(const QString& path)
{
    // Waits up to 100 × 50 ms, five seconds, for the file to appear. The extra 50 ms gives the
    // writer time to finish. trimmed drops echo's newline, and a file that never appears gives an
    // empty result.
    for (int attempt = 0; attempt < 100 && !QFile::exists(path); ++attempt)
        QThread::msleep(50);
    QThread::msleep(50);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

} // namespace

class BackupTest : public TWorkflowTest
{
protected:
    // ServerDir without its trailing slash; copies are named this plus ".old-N".
    QString ServerFolder() const { return ServerDir.chopped(1); }
    void MakeBackups(const QList<int>& numbers)
    {
        for (const int n : numbers) {
            // Each copy gets a mark.txt holding its number, so the tests can follow where each
            // copy moves.
            Folder.WriteFile(QStringLiteral("srv/prog.old-%1/mark.txt").arg(n),
                             QByteArray::number(n));
        }
    }
    QByteArray Mark(int n) const
    {
        QFile file(ServerFolder() + QStringLiteral(".old-%1/mark.txt").arg(n));
        // "-" stands for a missing copy, so the string of marks shows gaps.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("-");
    }
};

// With no copies, only a new .old-1 appears. With {1,3}, 1 moves to 2 and 3 to 4; slot 3 stays
// empty and the marks of 2 to 5 read "1-3-". With {1..5}, 5 is deleted and each copy moves up,
// giving "1234". In every case .old-1 becomes a copy of ServerDir that keeps the file times.
TEST_F(BackupTest, RotatesTheCopiesKeepingGapsAndCopiesServerDirIntoTheNewest)
{
    const struct
    {
        QList<int> Before;
        QStringList After;
        QByteArray MarksAfter; // marks of .old-2 to .old-5
    } cases[] = {
        {{}, {QStringLiteral("1")}, "----"},
        {{1, 3}, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")}, "1-3-"},
        {{1, 2, 3, 4, 5},
         {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
          QStringLiteral("5")},
         "1234"},
    };
    InstalledFile(QStringLiteral("sub/a.dll"), "installed", January);
    for (const auto& c : cases) {
        for (int n = 1; n <= 6; ++n)
            QDir(ServerFolder() + QStringLiteral(".old-%1").arg(n)).removeRecursively();
        MakeBackups(c.Before);
        // Reset so the check below sees the action enable the run again, not a value left from the
        // previous case.
        Screen.RunActionsEnabled.reset();
        Workflow.EseguiCopiaRiserva();
        EXPECT_EQ(BackupsOf(ServerFolder()), c.After);
        QByteArray marks;
        for (int n = 2; n <= 5; ++n)
            marks += Mark(n);
        EXPECT_EQ(marks, c.MarksAfter);
        QFile copied(ServerFolder() + QStringLiteral(".old-1/sub/a.dll"));
        ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
        EXPECT_EQ(copied.readAll(), QByteArray("installed"));
        EXPECT_NEAR(PlatformGetFileLastWriteTime(copied.fileName()), January, OneSecond / 100);
        EXPECT_EQ(Screen.Shown.last(), QStringLiteral("Eseguita copia di riserva \"") +
                                           ServerFolder() + QStringLiteral(".old-1\""));
        EXPECT_EQ(Screen.RunActionsEnabled, true);
    }
}

// With copies 1 and 5, the question lists ServerDir going to old-1, .old-1 going to old-2, and
// .old-5 being deleted. It then has a blank line and the confirmation, all joined with CRLF.
TEST_F(BackupTest, TheQuestionListsEveryCopyAndItsFate)
{
    MakeBackups({1, 5});
    Screen.Answer = false;
    Workflow.EseguiCopiaRiserva();
    ASSERT_EQ(Screen.Questions.size(), 1);
    const QStringList lines = Screen.Questions.first().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Origine: \"") + ServerFolder() +
                                    QStringLiteral("\"           (<b>")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("</b>)   ->  \"old-1\" ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Origine: \"") + ServerFolder() +
                                    QStringLiteral(".old-1\"  (<b>")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("</b>)   ->  \"old-2\" ")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("</b>)   ->  eliminata. ")));
    EXPECT_EQ(lines[3], QString());
    EXPECT_EQ(lines[4], QStringLiteral("Confermi ?"));
    // Answering No changes nothing.
    EXPECT_EQ(BackupsOf(ServerFolder()), (QStringList{QStringLiteral("1"), QStringLiteral("5")}));
    // Answering No never touches the run actions.
    EXPECT_FALSE(Screen.RunActionsEnabled.has_value());
}

// .old-5 is a symbolic link to a folder outside. Deleting the oldest copy must remove the link
// without following it, so keep.txt survives and .old-4 then becomes .old-5.
TEST_F(BackupTest, ABackupThatIsALinkIsRemovedAsALink)
{
    const QString elsewhere = MakeFolder(QStringLiteral("precious"));
    Folder.WriteFile(QStringLiteral("precious/keep.txt"), "keep");
    MakeBackups({1, 2, 3, 4});
    ASSERT_TRUE(QFile::link(elsewhere.chopped(1), ServerFolder() + QStringLiteral(".old-5")));
    Workflow.EseguiCopiaRiserva();
    EXPECT_TRUE(QFile::exists(elsewhere + QStringLiteral("keep.txt")));
    EXPECT_EQ(Mark(5), QByteArray("4"));
}

TEST_F(BackupTest, CheckNeedsACopyMadeToday)
{
    // No operation has resolved ServerDir yet, so there is no backup of it to find.
    EXPECT_FALSE(Workflow.ControllaCopiaRiserva());
    // TBackupCopies is used directly on ServerDir so the check works without a prior operation
    // resolving it.
    TBackupCopies backups(ServerDir, Screen);
    EXPECT_FALSE(backups.ControllaCopiaRiserva());
    EXPECT_EQ(Screen.Shown.last(), QStringLiteral("La cartella \"") + ServerFolder() +
                                       QStringLiteral(".old-1\" non esiste. Si deve fare la "
                                                      "copia di riserva prima di aggiornare."));
    MakeBackupOfToday();
    const QString backup = ServerFolder() + QStringLiteral(".old-1");
    // Far east and far west of UTC: at any hour of the day, the local date differs from the UTC
    // date in one of the two, so a check that mixed the two would fail here.
    for (const char* zone : {"XET-14", "XWT+12"}) {
        const TScopedTimeZone scoped(zone);
        // The moment the copy was made, in local time as the system reads the folder.
        const QFileInfo info(backup);
        // Uses the folder's birth time where the file system reports one, otherwise its
        // modification time.
        const QDateTime made = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
        Clock.Set(DateTimeFromQDateTime(made));
        EXPECT_TRUE(backups.ControllaCopiaRiserva()) << zone;
        // TDateTime counts days: +1 − OneSecond is the last second of the clock's day, and +1.5 is
        // noon of the next day.
        Clock.Set(Date() + 1 - OneSecond); // the last second of that day
        EXPECT_TRUE(backups.ControllaCopiaRiserva()) << zone;
        Clock.Set(Date() + 1.5); // the next day
        EXPECT_FALSE(backups.ControllaCopiaRiserva()) << zone;
        EXPECT_TRUE(
            Screen.Shown.last().contains(QStringLiteral(") è obsoleta. Effettuare la copia")))
            << zone;
        // The outdated message is both shown and logged.
        EXPECT_EQ(Screen.Logged.last(), Screen.Shown.last());
    }
}

// Four vendor files cover each state. nuovo.dll is not installed and sub/vecchio.dll is installed
// older. uguale.dll is installed with the same time. ora.dll is installed exactly one hour
// earlier, which the one-hour rule keeps Ok.
class ReadTest : public TWorkflowTest
{
protected:
    void SetUp() override
    {
        VendorFile(QStringLiteral("nuovo.dll"), "nuovo", February);
        // The vendor path uses a slash, while the manifest names it with a backslash, as States
        // shows.
        VendorFile(QStringLiteral("sub\\vecchio.dll").replace(QLatin1Char('\\'), QLatin1Char('/')),
                   "vecchio v2", February);
        VendorFile(QStringLiteral("uguale.dll"), "uguale", January);
        VendorFile(QStringLiteral("ora.dll"), "ora", February);
        InstalledFile(QStringLiteral("sub/vecchio.dll"), "vecchio v1", January);
        InstalledFile(QStringLiteral("uguale.dll"), "uguale", January);
        InstalledFile(QStringLiteral("ora.dll"), "ora", February - OneHour);
        Publish();
    }
};

// With today's backup, reading lists all four states, traces the one-hour case, shows and logs the
// totals, and enables the run.
TEST_F(ReadTest, ListsEveryStateAndEnablesTheRunWithABackupOfToday)
{
    MakeBackupOfToday();
    Workflow.LeggiSito();
    EXPECT_EQ(States(),
              (QStringList{QStringLiteral("nuovo.dll=Nuovo"), QStringLiteral("ora.dll=Ok"),
                           QStringLiteral("sub\\vecchio.dll=Aggiornare"),
                           QStringLiteral("uguale.dll=Ok")}));
    // Rows to update come first.
    Rows.First();
    EXPECT_EQ(Rows.Text(UpdateRow::Stato), QStringLiteral("Aggiornare"));
    EXPECT_EQ(Screen.PublicationDate, QStringLiteral("01/03/2024"));
    EXPECT_EQ(Screen.Note, QStringLiteral("Versione di prova"));
    EXPECT_TRUE(Screen.Shown.contains(QStringLiteral("Totale 4 file di cui 2 da aggiornare.")));
    EXPECT_TRUE(Screen.Logged.contains(QStringLiteral("Totale 4 file di cui 2 da aggiornare.")));
    EXPECT_TRUE(Trace.Contains(QStringLiteral("> ora.dll questo file ha UNA ORA di differenza")));
    EXPECT_TRUE(Screen.GridVisible);
    EXPECT_EQ(Screen.RunActionsEnabled, true);
    EXPECT_TRUE(Screen.ReadEnabled);
}

// Without a backup the list is still read, but the run stays disabled and the missing copy is
// shown.
TEST_F(ReadTest, WithoutABackupTheRunStaysDisabled)
{
    Workflow.LeggiSito();
    EXPECT_EQ(States().size(), 4);
    EXPECT_EQ(Screen.RunActionsEnabled, false);
    EXPECT_TRUE(Screen.ShownContains(QStringLiteral("non esiste. Si deve fare la copia")));
}

// After a good read, each failure (an empty list, a list without the marker, an HTTP 500) must
// keep the four previous rows, disable the run and leave reading enabled.
TEST_F(ReadTest, FailuresKeepThePreviousListAndTheRunDisabled)
{
    MakeBackupOfToday();
    Workflow.LeggiSito();
    ASSERT_EQ(States().size(), 4);
    const QString manifestPath = QStringLiteral("/clienti/cliente/bin/elencofile.txt");
    const QString base = Server.BaseUrl();
    const struct
    {
        const char* Case;
        TTestAnswer Answer;
        QString Message;
    } cases[] = {
        {"empty list", TTestAnswer::Page(QByteArray()),
         QStringLiteral("Elenco dei file non presente in ") + base + QStringLiteral("/clienti/")},
        {"no marker", TTestAnswer::Page(QByteArray("Elenco\r\na.dll\t20240101\t120000\r\n")),
         QStringLiteral("Il file degli aggiornamenti non è valido.")},
        {"server error", TTestAnswer::Page("guasto", 500), QStringLiteral("HTTP/1.1 500")},
    };
    for (const auto& c : cases) {
        Server.SetAnswer(manifestPath, c.Answer);
        Screen.Shown.clear();
        Workflow.LeggiSito();
        EXPECT_TRUE(Screen.ShownContains(c.Message))
            << c.Case << ": " << Screen.Shown.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(States().size(), 4) << c.Case;
        EXPECT_EQ(Screen.RunActionsEnabled, false) << c.Case;
        EXPECT_TRUE(Screen.ReadEnabled) << c.Case;
    }
    // The trace shows the content downloaded in the no-marker case.
    EXPECT_TRUE(Trace.Contains(QStringLiteral("file scaricato: Elenco")));
}

// A header whose date is "0" gives an empty publication date. With zero rows and today's backup,
// the run is still enabled.
TEST_F(ReadTest, AHeaderWithoutFilesListsNothingAndStillAllowsTheRun)
{
    MakeBackupOfToday();
    Server.SetAnswer(QStringLiteral("/clienti/cliente/bin/elencofile.txt"),
                     TTestAnswer::Page("0\tx\tx\tx\tnota\t- Aggiornamenti Palvorex -\r\n"));
    Workflow.LeggiSito();
    EXPECT_TRUE(Screen.Shown.contains(QStringLiteral("Totale 0 file di cui 0 da aggiornare.")));
    EXPECT_EQ(Screen.PublicationDate, QString());
    EXPECT_EQ(Screen.RunActionsEnabled, true);
}

TEST_F(ReadTest, AnInaccessibleServerDirStopsBeforeAnyDownload)
{
    // With ServerDir gone, the read stops before sending any request.
    QDir(ServerDir).removeRecursively();
    Workflow.LeggiSito();
    EXPECT_TRUE(Screen.ShownContains(QStringLiteral("La cartella del server non è accessibile.")));
    EXPECT_TRUE(Server.Requests().isEmpty());
}

// The refused name is shown and logged, and it never becomes a row.
TEST_F(ReadTest, RefusedNamesAreShownAndLogged)
{
    MakeBackupOfToday();
    Server.SetAnswer(QStringLiteral("/clienti/cliente/bin/elencofile.txt"),
                     TTestAnswer::Page("20240301\t- Aggiornamenti Palvorex -\r\n"
                                       "..\\..\\etc\\evil\t20240101\t120000\r\n"));
    Workflow.LeggiSito();
    EXPECT_TRUE(Screen.ShownContains(QStringLiteral("..\\..\\etc\\evil\" dell'elenco è stato "
                                                    "rifiutato")));
    EXPECT_TRUE(Screen.Logged.join(QLatin1Char('\n')).contains(QStringLiteral("rifiutato")));
    EXPECT_EQ(States().size(), 0);
}

class RunTest : public TWorkflowTest
{
protected:
    void SetUp() override
    {
        VendorFile(QStringLiteral("a.txt"), "a nuovo", February);
        VendorFile(QStringLiteral("sub/Diz01.dll"), "dizionario", February);
        VendorFile(QStringLiteral("uguale.dll"), "uguale", January);
        InstalledFile(QStringLiteral("a.txt"), "a vecchio", January);
        InstalledFile(QStringLiteral("uguale.dll"), "uguale", January);
        Publish();
        MakeBackupOfToday();
        Workflow.LeggiSito();
        ASSERT_EQ(Screen.RunActionsEnabled, true);
    }

    // Checks that neither file changed, no list action ran, and no summary was shown.
    void ExpectNothingInstalled()
    {
        EXPECT_EQ(InstalledContent(QStringLiteral("a.txt")), QByteArray("a vecchio"));
        EXPECT_FALSE(QFile::exists(ServerDir + QStringLiteral("sub/Diz01.dll")));
        EXPECT_EQ(Screen.ListActions, 0);
        EXPECT_FALSE(Screen.ShownContains(QStringLiteral("Aggiornati ")));
    }
};

// Two scripts stand in for the tool in ServerDir, which records its arguments, and for the script
// in bin, which writes into its working directory. The working directory turns out to be
// ProgramFolder. The summary counts DIZ*.DLL files apart, and a second run skips rows already
// done.
TEST_F(RunTest, InstallsEveryRowStartsTheToolAndTheScriptsAndSummarises)
{
    Folder.WriteFile(QStringLiteral("srv/prog/Morvatel"),
                     "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/morvatel.args\"\n");
    // The tool is given owner execute permission so it can be started.
    QFile::setPermissions(ServerDir + QStringLiteral("Morvatel"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Folder.WriteFile(QStringLiteral("bin/Kvr_Allinea1.sh"),
                     "echo allineato > \"$PWD/allineato.txt\"\n");
    Workflow.EseguiAggiornamento(modoTutti);
    EXPECT_EQ(InstalledContent(QStringLiteral("a.txt")), QByteArray("a nuovo"));
    EXPECT_EQ(InstalledContent(QStringLiteral("sub/Diz01.dll")), QByteArray("dizionario"));
    EXPECT_NEAR(PlatformGetFileLastWriteTime(ServerDir + QStringLiteral("sub/Diz01.dll")), February,
                OneSecond / 100);
    EXPECT_TRUE(Screen.Shown.contains(QStringLiteral("Aggiornati 2 file di cui 1 DIZ*.DLL")));
    EXPECT_TRUE(Screen.ShownContains(QStringLiteral("Aggiornamento terminato. Tempo impiegato: ")));
    EXPECT_TRUE(Screen.Logged.contains(QStringLiteral("Avvio di Morvatel.")));
    EXPECT_EQ(WaitForFile(ServerDir + QStringLiteral("morvatel.args")), QByteArray("-c -r"));
    EXPECT_EQ(WaitForFile(ProgramFolder() + QStringLiteral("allineato.txt")),
              QByteArray("allineato"));
    EXPECT_TRUE(Screen.Shown.contains(QStringLiteral("Eseguo anche \"") + ProgramFolder() +
                                      QStringLiteral("Kvr_Allinea1.sh\"")));
    EXPECT_TRUE(Screen.Warnings.isEmpty());
    EXPECT_EQ(Screen.ListActions, 1);
    EXPECT_EQ(Screen.RunActionsEnabled, true);
    EXPECT_EQ(States(), (QStringList{QStringLiteral("a.txt=Aggiornare, fatto"),
                                     QStringLiteral("sub\\Diz01.dll=Nuovo, fatto"),
                                     QStringLiteral("uguale.dll=Ok")}));
    // A second run skips what is done.
    Workflow.EseguiAggiornamento(modoTutti);
    EXPECT_TRUE(Trace.Contains(QStringLiteral("  già fatto, salto.")));
    EXPECT_TRUE(Screen.Shown.contains(QStringLiteral("Aggiornati 0 file")));
}

// With no tool in ServerDir, the run warns that the tool must be run by hand and still installs
// both rows.
TEST_F(RunTest, AMissingToolIsAWarningAndTheRunGoesOn)
{
    Workflow.EseguiAggiornamento(modoTutti);
    ASSERT_EQ(Screen.Warnings.size(), 1);
    EXPECT_EQ(Screen.Warnings.first(),
              QStringLiteral("Attenzione si deve eseguire <b>Morvatel</b> manualmente.\r\n"
                             "(file non trovato)"));
    EXPECT_TRUE(Screen.Shown.contains(QStringLiteral("Aggiornati 2 file di cui 1 DIZ*.DLL")));
}

// Single mode installs only the row under the cursor, here a.txt.
TEST_F(RunTest, SingleModeInstallsOnlyTheSelectedRow)
{
    ASSERT_TRUE(Rows.Locate(UpdateRow::NomeFile, QStringLiteral("A.TXT")));
    Workflow.EseguiAggiornamento(modoSingolo);
    EXPECT_EQ(InstalledContent(QStringLiteral("a.txt")), QByteArray("a nuovo"));
    EXPECT_FALSE(QFile::exists(ServerDir + QStringLiteral("sub/Diz01.dll")));
    EXPECT_TRUE(Screen.Shown.contains(QStringLiteral("Aggiornati 1 file")));
}

// Each case breaks the answer for Diz01.dll in one way: an empty body, a gzip cut short, the wrong
// content, or no gzip at all. a.txt must not be installed either, because one failing row means
// nothing is installed.
TEST_F(RunTest, AFailingRowInstallsNothing)
{
    const QString diz = QStringLiteral("/clienti/cliente/bin/sub/Diz01.dll.gzip");
    const struct
    {
        const char* Case;
        TTestAnswer Answer;
        QString Message;
    } cases[] = {
        {"empty body", TTestAnswer::Page(QByteArray()), QStringLiteral("\" è vuoto.")},
        {"damaged gzip", TTestAnswer::Page(GzipCompress("dizionario").chopped(12)),
         QStringLiteral("Errore durante la decompressione di \"sub\\Diz01.dll\" ")},
        {"other content", TTestAnswer::Page(GzipCompress("manomesso")),
         QStringLiteral("Errore nel controllo MD5 di \"sub\\Diz01.dll\". Il file ricevuto non "
                        "è lo stesso di quello inviato. ")},
        {"not gzip at all", TTestAnswer::Page("<html>errore</html>"),
         QStringLiteral("Errore durante la decompressione")},
    };
    for (const auto& c : cases) {
        Server.SetAnswer(diz, c.Answer);
        Screen.Shown.clear();
        Workflow.EseguiAggiornamento(modoTutti);
        EXPECT_TRUE(Screen.ShownContains(c.Message)) << c.Case;
        ExpectNothingInstalled();
        EXPECT_EQ(Screen.RunActionsEnabled, true) << c.Case;
        // A fresh read, so the rows done before the failure are to do again.
        Workflow.LeggiSito();
    }
}

// The hook runs FermaTutto at the first message-pump call, so the run stops before anything is
// installed and the run actions are enabled again.
TEST_F(RunTest, TheCloseActionStopsTheRunBeforeAnythingIsInstalled)
{
    ResetMessagePumpForTesting();
    SetMessagePumpHook({[this] { Workflow.FermaTutto(); }, {}});
    Workflow.EseguiAggiornamento(modoTutti);
    SetMessagePumpHook({});
    ExpectNothingInstalled();
    EXPECT_EQ(Screen.RunActionsEnabled, true);
}

// The stalled answer sends its body and then waits. Both timeouts are raised to 60 seconds, so
// only the stop can end the transfer.
TEST_F(RunTest, TheCloseActionStopsAStalledTransfer)
{
    // Nothing but the stop can end this transfer before the server gives up waiting.
    TDownloadOptions patient = TScopedDownloadOptions::Quick();
    patient.ReceiveTimeoutSeconds = 60;
    patient.LowSpeedSeconds = 60;
    TScopedDownloadOptions options(patient);
    std::atomic<bool> stalled = false;
    TTestAnswer answer = TTestAnswer::Stalled(GzipCompress("dizionario"), 30);
    // Set from the server's request callback and read in the pump hook, so the stop comes only
    // once the transfer has begun.
    answer.OnRequest = [&stalled] { stalled = true; };
    Server.SetAnswer(QStringLiteral("/clienti/cliente/bin/sub/Diz01.dll.gzip"), answer);
    ResetMessagePumpForTesting();
    // The window's messages come through about once a second of the test's own clock.
    SetMessagePumpHook({[&] {
                            Clock.Advance(2 * OneSecond);
                            if (stalled)
                                Workflow.FermaTutto();
                        },
                        {}});
    Workflow.EseguiAggiornamento(modoTutti);
    SetMessagePumpHook({});
    EXPECT_TRUE(Screen.ShownContains(QStringLiteral("trasferimento interrotto su richiesta")));
    EXPECT_TRUE(Screen.Shown.contains(QStringLiteral("Aggiornamento interrotto.")));
    EXPECT_TRUE(Screen.Logged.contains(QStringLiteral("Aggiornamento interrotto.")));
    ExpectNothingInstalled();
}

TEST_F(RunTest, NoRunWithoutATodaysBackup)
{
    // Removing today's copy must block the run before any .gzip is downloaded.
    QDir(ServerDir.chopped(1) + QStringLiteral(".old-1")).removeRecursively();
    Workflow.EseguiAggiornamento(modoTutti);
    ExpectNothingInstalled();
    EXPECT_TRUE(Server.Requests().filter(QStringLiteral(".gzip")).isEmpty());
}

class UnmountedShareTest : public TWorkflowTest
{
};

// ServerDir is configured as a share that is not mounted. Each action (read, backup, run) must
// stop, show and log the same problem, and leave ServerDir's contents unchanged.
TEST_F(UnmountedShareTest, EachActionStopsAndSaysWhatToDo)
{
    Environment.Set("XDG_RUNTIME_DIR", MakeFolder(QStringLiteral("runtime")));
    const QString share = QStringLiteral("//fileserver/programmi/prog/");
    WriteConfiguration(ProgramFolder(),
                       {QStringLiteral("KVRLauncher_ServerDir=") + share,
                        QStringLiteral("UrlServerAggiornamenti=") + Server.BaseUrl()});
    // The parameter cache is cleared so the configuration just written is read.
    ResetParameterCacheForTesting();
    VendorFile(QStringLiteral("a.txt"), "a nuovo", EncodeDateTime(2024, 2, 20, 16, 30, 0));
    Publish();
    // The snapshot taken before the actions is compared at the end to prove nothing was changed.
    const QStringList before = ServerDirSnapshot();
    const QString problem = ServerDirProblem();
    ASSERT_TRUE(
        problem.contains(QStringLiteral("\"") + share + QStringLiteral("\" non è montata")));

    const std::function<void()> actions[] = {
        [&] { EXPECT_FALSE(Workflow.LeggiSito().Accepted); },
        [&] { EXPECT_EQ(Workflow.EseguiCopiaRiserva(), TBackupCopies::TOutcome::Stopped); },
        [&] {
            EXPECT_EQ(Workflow.EseguiAggiornamento(modoTutti).Failure,
                      TUpdateFailure::Configuration);
        },
    };
    for (const auto& action : actions) {
        Screen.Shown.clear();
        Screen.Logged.clear();
        action();
        ExpectShownAndLogged(problem);
    }
    EXPECT_EQ(ServerDirSnapshot(), before);
}
