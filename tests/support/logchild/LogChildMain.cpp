// A second process for the log tests: appends under the named lock, logs, or holds the lock.
#include "base/DebugTrace.h"
#include "log/LogFile.h"
#include "platform/FileAppend.h"
#include "platform/NamedLock.h"

#include "../LogChildProcesses.h"

#include <QFile>
#include <QStringList>

#include <unistd.h>

#include <cstdio>

namespace {

// Arguments are the lock name, the file, the line count and the tag. The lock is taken and
// released around each line, so lines from several children can interleave only between whole
// lines. The exit code names the failing step: 2 opening the lock, 3 acquiring it, 4 releasing it
// or writing.
int AppendUnderLock(const QStringList& args)
{
    QString error;
    const auto lock = TNamedLock::Open(args[0], error);
    if (!lock)
        return 2;
    const int count = args[2].toInt();
    for (int i = 0; i < count; ++i) {
        if (!lock->Acquire(error))
            return 3;
        const bool written =
            AppendToFile(args[1], (ChildLine(args[3], i) + QStringLiteral("\r\n")).toUtf8(), error);
        // Release comes before the write's result is checked, so a failed append never returns
        // with the lock still held.
        if (!lock->Release(error) || !written)
            return 4;
    }
    return 0;
}

// Arguments are the file, the line count and the tag; each line goes through TLogFile rather than
// a direct append.
int LogLines(const QStringList& args)
{
    TLogFile log(false);
    log.SetOpzioni(0);
    log.SetFileName(args[0]);
    const int count = args[1].toInt();
    for (int i = 0; i < count; ++i)
        log.Log(ChildLine(args[2], i));
    return 0;
}

// Signals readiness through a file, then waits to be killed with the lock held.
int HoldLock(const QStringList& args)
{
    QString error;
    const auto lock = TNamedLock::Open(args[0], error);
    if (!lock || !lock->Acquire(error))
        return 2;
    QFile ready(args[1]);
    if (!ready.open(QIODevice::WriteOnly))
        return 3;
    ready.close();
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv)
{
    SetDebugLevel(0);
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // A mode given the wrong number of arguments falls through to the usage text and exit code 1.
    if (mode == QLatin1String("append") && args.size() == 4)
        return AppendUnderLock(args);
    if (mode == QLatin1String("log") && args.size() == 3)
        return LogLines(args);
    if (mode == QLatin1String("hold") && args.size() == 2)
        return HoldLock(args);
    std::fprintf(stderr, "usage: covastro_log_child append LOCK FILE COUNT TAG | "
                         "log FILE COUNT TAG | hold LOCK READYFILE\n");
    return 1;
}
