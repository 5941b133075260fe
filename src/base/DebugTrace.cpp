/*
 * Holds a process-wide trace level in an atomic and a replaceable sink behind a mutex. DebugTrace
 * reads the level without locking, then under the lock hands the text to the sink or writes it as
 * a UTF-8 line to standard error.
 */
#include "base/DebugTrace.h"

#include <QByteArray>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<int> Level{1};

struct TTraceState
{
    std::mutex Lock;
    TTraceSink Sink;
};

TTraceState& State()
{
    static TTraceState state;
    return state;
}

} // namespace

int DebugLevel()
{
    return Level.load();
}

void SetDebugLevel(int level)
{
    Level.store(level);
}

void DebugTrace(const QString& text)
{
    if (Level.load() <= 0)
        return;
    TTraceState& state = State();
    // The lock stays held while the sink runs, so a sink must not call DebugTrace or SetTraceSink.
    const std::lock_guard<std::mutex> guard(state.Lock);
    if (state.Sink) {
        state.Sink(text);
        return;
    }
    // The debugger output keeps calls apart; on a terminal a line end does the same.
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}

void SetTraceSink(TTraceSink sink)
{
    TTraceState& state = State();
    const std::lock_guard<std::mutex> guard(state.Lock);
    state.Sink = std::move(sink);
}
