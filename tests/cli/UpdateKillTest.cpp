// covastro-update run killed at random moments, then started again: ServerDir holds the whole
// old set or the whole new set, no temporary is left, and the log tells what recovery did.
#include "update/InstallJournal.h"
#include "update/UpdateLock.h"
#include "update/WorkflowFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

namespace {

constexpr int Kills = 60;
constexpr int FileCount = 10;
constexpr int ChildTimeoutMs = 120000;
const TDateTime January = EncodeDateTime(2024, 1, 10, 9, 0, 0);
const TDateTime February = EncodeDateTime(2024, 2, 20, 16, 30, 0);

QString Name(int file)
{
    return file % 3 == 0 ? QStringLiteral("sub/lib%1.dll").arg(file)
                         : QStringLiteral("prog%1.exe").arg(file);
}

// Sizes differ per file and version, so neither can pass for the other.
QByteArray Content(const char* version, int file)
{
    const QByteArray unit = QByteArray(version) + QByteArray::number(file) + '|';
    return unit.repeated(40000 + file * 7001 + (version[0] == 'n' ? 5003 : 0));
}

class UpdateKillTest : public TWorkflowTest
{
protected:
    void SetUp() override
    {
        for (int file = 0; file < FileCount; ++file)
            VendorFile(Name(file), Content("new", file), February);
        VendorFile(QStringLiteral("nuova/solo-nuovo.dll"), "soltanto nella nuova", February);
        Publish();
        MakeBackupOfToday();
        ASSERT_TRUE(QFile::copy(QStringLiteral(COVASTRO_UPDATE_PROGRAM), Program()));
    }

    QString Program() const { return ProgramFolder() + QStringLiteral("covastro-update"); }

    // The program with a temporary folder of its own: other programs' clean-ups of the shared
    // one must not reach into this test's staging folders.
    void Start(QProcess& child, const QString& command) const
    {
        child.setProcessEnvironment(EnvironmentWithOwnTemporaryFolder());
        child.start(Program(), {command});
    }

    void InstallOldSet()
    {
        QDir(ServerDir + QStringLiteral("nuova")).removeRecursively();
        for (int file = 0; file < FileCount; ++file)
            InstalledFile(Name(file), Content("old", file), January);
    }

    // The program's files: path, time and digest; the configuration and the list are not
    // part of either set.
    QStringList ProgramFiles() const
    {
        QStringList files;
        for (const QString& entry : ServerDirSnapshot()) {
            if (!entry.contains(QStringLiteral("/KvrConfigurazione.ini ")) &&
                !entry.contains(QStringLiteral("/ElencoFileDisponibili.txt ")))
                files << entry;
        }
        return files;
    }

    // Hidden files in ServerDir, in the newest backup, and beside them.
    QStringList Leftovers() const
    {
        QStringList found;
        const QString parent = Folder.FilePath(QStringLiteral("srv"));
        QDirIterator it(parent, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')) ||
                path.endsWith(QStringLiteral(".journal")) || path.endsWith(QStringLiteral(".lock")))
                found << path;
        }
        return found;
    }

    // A run to its end; answers how long it took, to choose the moments to kill it.
    qint64 CompleteRun()
    {
        QElapsedTimer timer;
        timer.start();
        QProcess child;
        Start(child, QStringLiteral("run"));
        EXPECT_TRUE(child.waitForFinished(ChildTimeoutMs));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        return timer.elapsed();
    }

    // The install has begun when its first temporary shows in ServerDir. A run that ends
    // before one shows ends the wait too: waitForFinished(0) notices, where the state alone
    // would not change without an event loop.
    void WaitForTheFirstTemporary(QProcess& child) const
    {
        QElapsedTimer waited;
        waited.start();
        while (!child.waitForFinished(0) && waited.elapsed() < ChildTimeoutMs) {
            QDirIterator it(ServerDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                if (it.next().contains(QStringLiteral(".copia-")))
                    return;
            }
            QThread::usleep(200);
        }
    }

    // Kills a run after delayMs, or that long after its install began.
    void KilledRun(int delayMs, bool afterInstallBegins)
    {
        QProcess child;
        Start(child, QStringLiteral("run"));
        ASSERT_TRUE(child.waitForStarted());
        if (afterInstallBegins)
            WaitForTheFirstTemporary(child);
        QThread::msleep(delayMs);
        child.kill();
        child.waitForFinished(ChildTimeoutMs);
        ASSERT_EQ(child.state(), QProcess::NotRunning);
    }

    // The next start of the program; the check command does no run of its own.
    void NextStart()
    {
        QProcess child;
        Start(child, QStringLiteral("check"));
        ASSERT_TRUE(child.waitForFinished(ChildTimeoutMs));
    }
};

TEST_F(UpdateKillTest, AfterTheNextStartServerDirIsTheWholeOldOrTheWholeNewSet)
{
    InstallOldSet();
    const QStringList oldSet = ProgramFiles();
    const qint64 runMs = CompleteRun();
    const QStringList newSet = ProgramFiles();
    ASSERT_NE(oldSet, newSet);
    ASSERT_EQ(newSet.size(), FileCount + 1);

    QRandomGenerator random(20261212);
    int olds = 0, news = 0, rolledForward = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        SCOPED_TRACE(kill);
        InstallOldSet();
        ASSERT_EQ(ProgramFiles(), oldSet);
        // Half the moments anywhere in a run, half inside its install.
        const bool inInstall = kill % 2 == 1;
        KilledRun(int(random.bounded(qint64(inInstall ? runMs / 3 + 1 : runMs + 1))), inInstall);
        const bool journalLeft = QFile::exists(InstallJournalPath(ServerDir));
        const int recoveriesBefore =
            int(MonthlyLogText().count(QStringLiteral("Installazione interrotta completata su")));

        NextStart();

        const QStringList files = ProgramFiles();
        EXPECT_TRUE(files == oldSet || files == newSet)
            << files.join(QLatin1Char('\n')).toStdString() << "\njournal left: " << journalLeft
            << "\n"
            << MonthlyLogText().toStdString();
        olds += files == oldSet ? 1 : 0;
        news += files == newSet ? 1 : 0;
        EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char('\n')).toStdString();
        if (journalLeft) {
            ++rolledForward;
            EXPECT_EQ(files, newSet);
            EXPECT_EQ(
                MonthlyLogText().count(QStringLiteral("Installazione interrotta completata su")),
                recoveriesBefore + 1);
        }
    }
    RecordProperty("KillsLeavingTheOldSet", olds);
    RecordProperty("KillsLeavingTheNewSet", news);
    RecordProperty("KillsFinishedByRecovery", rolledForward);
    std::printf("kills: %d old set, %d new set, %d finished by recovery\n", olds, news,
                rolledForward);
}

} // namespace
