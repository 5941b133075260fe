// One backup or run at a time per ServerDir: the lock file, its holder, the stale-lock rule, and
// two processes on one ServerDir.
#include "update/UpdateLock.h"

#include "platform/SystemInfo.h"
#include "support/TestEnvironment.h"
#include "update/WorkflowFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Environment variable that carries the parent's ServerDir into the child process it starts, where
// qEnvironmentVariable reads it back.
const char* const HolderVariable = "COVASTRO_LOCK_HOLDER";

// A process number that no process has: a child that has ended and been reaped.
qint64 EndedProcess()
{
    // The child calls _exit, so it runs none of the inherited atexit handlers or test teardown.
    // waitpid reaps it, so it is not left as a zombie and its pid names no process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Builds a lock file in key=value form, one field per line. Only host and pid change between
// cases; user and since stay fixed.
QByteArray LockFile(const QString& host, qint64 pid)
{
    return QStringLiteral("host=%1\nuser=altro\npid=%2\nsince=01/03/2024 08:00:00\n")
        .arg(host)
        .arg(pid)
        .toUtf8();
}

} // namespace

// Each case starts in an empty folder and may plant a prior lock. It then acquires the lock and
// checks three things: the result, the holder written in the file, and whether releasing removes
// the file.
TEST(UpdateLock, TheStaleRuleTakesOverOnlyAGoneProcessOfThisHost)
{
    const struct
    {
        const char* Case;
        // nullopt means no lock file exists before Acquire.
        std::optional<QByteArray> Existing;
        TUpdateLock::TResult Result;
    } cases[] = {
        {"no lock", std::nullopt, TUpdateLock::TResult::Taken},
        {"this host, an ended process", LockFile(GetMachineName(), EndedProcess()),
         TUpdateLock::TResult::TakenOver},
        {"this host, a running process", LockFile(GetMachineName(), ::getppid()),
         TUpdateLock::TResult::Held},
        {"another host, whatever its process", LockFile(QStringLiteral("altro-pc"), 1),
         TUpdateLock::TResult::Held},
        {"an unreadable lock", QByteArray("\x01\x02"), TUpdateLock::TResult::Held},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // A fresh folder per case, so no lock file carries over from the previous case.
        TTestFolder folder;
        const QString serverDir = folder.FilePath(QStringLiteral("prog/"));
        // The lock path drops the trailing slash of ServerDir and appends ".lock", so "prog/"
        // gives "prog.lock" beside the folder, not inside it.
        const QString path = folder.FilePath(QStringLiteral("prog.lock"));
        if (c.Existing)
            folder.WriteFile(QStringLiteral("prog.lock"), *c.Existing);
        {
            // The inner scope runs the lock's destructor before the existence check below, so the
            // check tests release on destruction.
            TUpdateLock lock(serverDir);
            EXPECT_EQ(lock.Acquire(), c.Result);
            EXPECT_EQ(lock.Path(), path);
            const TLockHolder now = ReadLockHolder(path);
            // Taken and TakenOver both mean this process now owns the file. Held means the
            // previous content stays.
            const bool taken = c.Result != TUpdateLock::TResult::Held;
            // In the Held cases the file's pid is never ours: it is the ended child, the parent,
            // 1, or an unparsable file.
            EXPECT_EQ(now.Pid == QCoreApplication::applicationPid(), taken);
            if (taken) {
                EXPECT_EQ(now.Host, GetMachineName());
                EXPECT_EQ(now.User, GetLoginName());
                EXPECT_FALSE(now.Since.isEmpty());
            }
            // A refused lock still reports who holds it, and the pid matches what is on disk.
            if (c.Existing && c.Result == TUpdateLock::TResult::Held) {
                EXPECT_EQ(lock.Holder().Pid, ReadLockHolder(path).Pid);
            }
        }
        // Released: gone when it was ours, left alone when it was another's.
        EXPECT_EQ(QFile::exists(path), c.Result == TUpdateLock::TResult::Held);
    }
}

// Two processes find the same stale lock; the first replaces it with its own while the second
// is on its way to remove it. The test plays the first, holding the stale file's kernel lock
// while it replaces the file, as a takeover does.
TEST(UpdateLock, TheSecondOfTwoTakeoversFindsTheFirstsLockAndLeavesIt)
{
    TTestFolder folder;
    const QString serverDir = folder.FilePath(QStringLiteral("prog/"));
    const QString path =
        folder.WriteFile(QStringLiteral("prog.lock"), LockFile(GetMachineName(), EndedProcess()));
    // This exclusive flock stands in for the first takeover. O_CLOEXEC keeps the descriptor out of
    // any child process.
    const int stale = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(stale, 0);
    ASSERT_EQ(::flock(stale, LOCK_EX), 0);

    TUpdateLock second(serverDir);
    // Starts at Failed, so a contender that never assigns a result fails the Held check.
    TUpdateLock::TResult result = TUpdateLock::TResult::Failed;
    // Acquire runs on its own thread because it may block on the kernel lock held here. The join
    // below orders its write to result before the reads.
    std::thread contender([&] { result = second.Acquire(); });
    QThread::msleep(200); // time for the contender to reach the stale file; either order holds
    // Removing the file and writing a new one, as a takeover does, means the path now names a
    // different file from the stale one the contender may have opened.
    ASSERT_TRUE(QFile::remove(path));
    // getppid is a running process on this host, so the new file names a live holder that must not
    // be taken over.
    const QByteArray firsts = LockFile(GetMachineName(), ::getppid());
    folder.WriteFile(QStringLiteral("prog.lock"), firsts);
    ::close(stale);
    contender.join();

    // The contender must report Held with the newcomer's pid and leave the new file byte for byte.
    EXPECT_EQ(result, TUpdateLock::TResult::Held);
    EXPECT_EQ(second.Holder().Pid, qint64(::getppid()));
    QFile lock(path);
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    EXPECT_EQ(lock.readAll(), firsts);
}

// Both locks are in one process, so the holder's pid equals ours and is still refused. Releasing
// the refused lock must not delete the file that the first lock owns.
TEST(UpdateLock, ASecondLockOfThisProcessIsRefusedWhileTheFirstIsHeld)
{
    TTestFolder folder;
    const QString serverDir = folder.FilePath(QStringLiteral("prog/"));
    TUpdateLock first(serverDir);
    ASSERT_EQ(first.Acquire(), TUpdateLock::TResult::Taken);
    TUpdateLock second(serverDir);
    EXPECT_EQ(second.Acquire(), TUpdateLock::TResult::Held);
    EXPECT_EQ(second.Holder().Pid, QCoreApplication::applicationPid());
    second.Release();
    EXPECT_TRUE(QFile::exists(UpdateLockPath(serverDir)));
    first.Release();
    EXPECT_FALSE(QFile::exists(UpdateLockPath(serverDir)));
}

// The parent folder "manca" does not exist, so the lock file cannot be created. Error starts with
// the lock path followed by ": ".
TEST(UpdateLock, AFolderWhereNoLockCanBeMadeSaysWhy)
{
    TTestFolder folder;
    TUpdateLock lock(folder.FilePath(QStringLiteral("manca/prog/")));
    EXPECT_EQ(lock.Acquire(), TUpdateLock::TResult::Failed);
    EXPECT_TRUE(lock.Error().startsWith(folder.FilePath(QStringLiteral("manca/prog.lock: "))))
        << lock.Error().toStdString();
}

// Run only as the child of the test below: takes the lock of the ServerDir it is given and
// holds it until killed.
TEST(UpdateLockChild, DISABLED_HoldsTheLock)
{
    TUpdateLock lock(qEnvironmentVariable(HolderVariable));
    ASSERT_EQ(lock.Acquire(), TUpdateLock::TResult::Taken);
    // "locked" is the line the parent waits for. The flush is needed because stdout to a pipe is
    // fully buffered, so without it the parent would see nothing until its timeout.
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    // pause sleeps until a signal arrives. The parent's kill ends the process and leaves the lock
    // file behind, as a crash would.
    for (;;)
        ::pause();
}

// SetUp prepares one pending update with today's backup, so the run actions are enabled.
// StartHolder then runs this test binary again as a second process that holds the ServerDir lock.
class TwoProcessesTest : public TWorkflowTest
{
protected:
    void SetUp() override
    {
        VendorFile(QStringLiteral("a.txt"), "a nuovo", EncodeDateTime(2024, 2, 20, 16, 30, 0));
        InstalledFile(QStringLiteral("a.txt"), "a vecchio", EncodeDateTime(2024, 1, 10, 9, 0, 0));
        Publish();
        MakeBackupOfToday();
        Workflow.LeggiSito();
        ASSERT_EQ(Screen.RunActionsEnabled, true);
    }

    void StartHolder()
    {
        // The child inherits the system environment plus the holder variable, set to this
        // fixture's ServerDir.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(HolderVariable), ServerDir);
        Holder.setProcessEnvironment(environment);
        // The filter selects only the disabled child test, and the second flag lets a disabled
        // test run.
        Holder.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=UpdateLockChild.DISABLED_HoldsTheLock"),
                      QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(Holder.waitForStarted());
        // The condition does all the work: it reads until "locked" appears, or until 30 seconds
        // pass with no new output.
        while (!Holder.readAllStandardOutput().contains("locked") &&
               Holder.waitForReadyRead(30000)) {
        }
        // If the child exited or never signalled, the test stops here.
        ASSERT_EQ(Holder.state(), QProcess::Running);
    }

    QProcess Holder;
};

TEST_F(TwoProcessesTest, ASecondProcessIsRefusedWithTheHolderAndTakesOverOnceItIsGone)
{
    StartHolder();
    // The expected refusal ends at "dal " because the since time that follows varies.
    const QString refusal =
        QStringLiteral("Aggiornamento già in corso su \"%1\": lo esegue %2 su %3 "
                       "(processo %4) dal ")
            .arg(ServerDir, GetLoginName(), GetMachineName())
            .arg(Holder.processId());

    // Both the run and the backup must be refused while the child holds the lock.
    const TRunOutcome refused = Workflow.EseguiAggiornamento(modoTutti);
    EXPECT_EQ(refused.Failure, TUpdateFailure::Locked);
    EXPECT_EQ(Workflow.EseguiCopiaRiserva(), TBackupCopies::TOutcome::Locked);
    // Two matches: one from the run and one from the backup.
    EXPECT_EQ(Screen.Shown.filter(refusal).size(), 2)
        << Screen.Shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Screen.Logged.filter(refusal).size(), 2);
    EXPECT_EQ(InstalledContent(QStringLiteral("a.txt")), QByteArray("a vecchio"));
    EXPECT_TRUE(Screen.Questions.isEmpty()); // the backup was not even offered

    // kill ends the child without letting it release, so its lock file stays behind naming an
    // ended process on this host.
    Holder.kill();
    ASSERT_TRUE(Holder.waitForFinished(10000));
    const TRunOutcome run = Workflow.EseguiAggiornamento(modoTutti);
    EXPECT_TRUE(run.Completed);
    EXPECT_TRUE(Screen.ShownContains(QStringLiteral("era rimasto da un processo terminato: viene "
                                                    "ripreso.")));
    EXPECT_EQ(InstalledContent(QStringLiteral("a.txt")), QByteArray("a nuovo"));
    // The completed run took over the stale lock and removed it on release.
    EXPECT_FALSE(QFile::exists(UpdateLockPath(ServerDir)));
}
