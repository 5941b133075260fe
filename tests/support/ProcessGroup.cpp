/*
 * Starts a child as the leader of a new session, so its pid is also the id of a process group that
 * holds everything it starts, and later stops the whole group. Stop signals the group, not only
 * the leader, and waits until the group is empty.
 */
#include "support/ProcessGroup.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

constexpr int StopWaitMs = 10000;

bool GroupAlive(qint64 group)
{
    // Signal 0 sent to a negative id only checks whether any process of that group still exists.
    return ::kill(pid_t(-group), 0) == 0;
}

} // namespace

bool TProcessGroup::Start(const QString& program, const QStringList& arguments,
                          const QProcessEnvironment& environment)
{
    FProcess.setProcessEnvironment(environment);
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    // setsid runs in the child before exec, so the group id equals the child's pid, which FGroup
    // records.
    FProcess.setChildProcessModifier([] { ::setsid(); });
    FProcess.start(program, arguments);
    if (!FProcess.waitForStarted())
        return false;
    FGroup = FProcess.processId();
    return true;
}

bool TProcessGroup::Running()
{
    // A zero wait lets QProcess notice an exit that has already happened.
    return FProcess.state() != QProcess::NotRunning && !FProcess.waitForFinished(0);
}

void TProcessGroup::Stop()
{
    if (FGroup == 0)
        return;
    ::kill(pid_t(-FGroup), SIGTERM);
    FProcess.waitForFinished(StopWaitMs);
    // Helpers of the leader may outlive it for a moment; 100 looks bound the wait.
    for (int look = 0; look < 100 && GroupAlive(FGroup); ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (GroupAlive(FGroup))
        ::kill(pid_t(-FGroup), SIGKILL);
    FProcess.waitForFinished(StopWaitMs);
    // Cleared so that a later Stop, such as the destructor's, returns at once.
    FGroup = 0;
}

QString TProcessGroup::Output()
{
    return QString::fromLocal8Bit(FProcess.readAll());
}
