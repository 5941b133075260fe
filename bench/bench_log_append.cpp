// Lines per second appended under the named lock by one process and by four at once, beside a
// baseline that appends the same lines without the lock, and the whole TLogFile::Log path.
#include "base/DebugTrace.h"
#include "log/LogFile.h"
#include "platform/FileAppend.h"
#include "platform/NamedLock.h"

#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int LinesPerChild = 2000;

// A fixed 114-byte line: 32 bytes of prefix, 80 'x' and CRLF, shaped like a log line.
const QByteArray Line =
    QByteArray("[0A1B2C3D] 15/03/2024 09:15:02  ") + QByteArray(80, 'x') + "\r\n";

// A fresh temporary folder per benchmark, and a lock name with a new UUID, so no run shares its
// file or lock with another. File reads Dir, so Dir must stay declared first.
struct TTarget
{
    QTemporaryDir Dir;
    QString File = Dir.path() + QStringLiteral("/bench.log");
    QString LockName =
        QStringLiteral("CovastroBench_") + QUuid::createUuid().toString(QUuid::Id128);
};

// The write is attempted even when Acquire fails; Release runs only when the lock was taken, and
// the result is true only if all three steps succeed.
bool AppendLocked(TNamedLock& lock, const QString& file)
{
    QString error;
    const bool locked = lock.Acquire(error);
    const bool written = AppendToFile(file, Line, error);
    return locked && lock.Release(error) && written;
}

// The exit code tells the parent what failed: 2 if the lock did not open, 3 if an append failed, 0
// if all 2000 lines were written.
int ChildAppends(const TTarget& target)
{
    QString error;
    const auto lock = TNamedLock::Open(target.LockName, error);
    if (!lock)
        return 2;
    for (int i = 0; i < LinesPerChild; ++i)
        if (!AppendLocked(*lock, target.File))
            return 3;
    return 0;
}

bool RunChildren(const TTarget& target, int count)
{
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        // _exit leaves the child straight away with its result, so it never returns into the
        // benchmark loop.
        if (child == 0)
            ::_exit(ChildAppends(target));
        children.push_back(child);
    }
    bool ok = true;
    for (const pid_t child : children) {
        int status = 0;
        // Since ok is last in the chain, every child is waited for even after one fails.
        ok = ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
             WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

void BM_AppendWithoutLock(benchmark::State& state)
{
    TTarget target;
    QString error;
    for (auto _ : state)
        if (!AppendToFile(target.File, Line, error))
            state.SkipWithError("append failed");
    state.SetItemsProcessed(state.iterations());
}

void BM_AppendUnderLockOneProcess(benchmark::State& state)
{
    TTarget target;
    QString error;
    const auto lock = TNamedLock::Open(target.LockName, error);
    for (auto _ : state)
        if (!lock || !AppendLocked(*lock, target.File))
            state.SkipWithError("locked append failed");
    state.SetItemsProcessed(state.iterations());
}

void BM_AppendUnderLockProcesses(benchmark::State& state)
{
    TTarget target;
    // The count comes from Arg: 1 or 4. Each iteration forks fresh children, so with 4 it counts 4
    // × 2000 = 8000 lines.
    const int processes = int(state.range(0));
    for (auto _ : state)
        if (!RunChildren(target, processes))
            state.SkipWithError("a child failed");
    // Items are lines, so the rate reads lines per second whatever the process count.
    state.SetItemsProcessed(state.iterations() * processes * LinesPerChild);
}

void BM_TLogFileLog(benchmark::State& state)
{
    SetDebugLevel(0);
    TTarget target;
    TLogFile log(false);
    log.SetFileName(target.File);
    log.SetOpzioni(olfMostraDataOra | olfMostraHandle);
    const QString text(80, QLatin1Char('x'));
    for (auto _ : state)
        log.Log(text);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_AppendWithoutLock)->UseRealTime();
BENCHMARK(BM_AppendUnderLockOneProcess)->UseRealTime();
// Real time, because the appends happen in child processes whose processor time the parent does
// not count.
BENCHMARK(BM_AppendUnderLockProcesses)
    ->Arg(1)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TLogFileLog)->UseRealTime();

BENCHMARK_MAIN();
