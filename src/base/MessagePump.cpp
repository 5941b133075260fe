/*
 * Keeps one process-wide hook and the time of the last pump. ProcessMessagesThrottled calls the
 * hook only when more than interval has passed since then, and traces a warning when the hook
 * reports that the application is terminating.
 */
#include "base/MessagePump.h"

#include "base/DebugTrace.h"

namespace {

struct TPumpState
{
    TMessagePumpHook Hook;
    TDateTime LastPump = 0;
};

TPumpState& State()
{
    static TPumpState state;
    return state;
}

} // namespace

void SetMessagePumpHook(TMessagePumpHook hook)
{
    State().Hook = std::move(hook);
}

void ProcessMessagesThrottled(TDateTime interval)
{
    TPumpState& state = State();
    if (!state.Hook.ProcessMessages)
        return;
    const TDateTime now = Now();
    if (!(now - state.LastPump > interval))
        return;
    state.LastPump = now;
    state.Hook.ProcessMessages();
    if (state.Hook.Terminated && state.Hook.Terminated())
        DebugTrace(QStringLiteral("! Attenzione ! Application.Terminated=true"));
}

void ResetMessagePumpForTesting()
{
    State().LastPump = 0;
}
