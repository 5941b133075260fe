// Lets the window process its pending messages from inside a long loop, at most once per
// interval, so it stays responsive without threads.
#pragma once

#include "base/DateTime.h"

#include <functional>

struct TMessagePumpHook
{
    std::function<void()> ProcessMessages;
    // True once the application has been asked to quit.
    std::function<bool()> Terminated;
};

// Installed by the GUI at start-up; without one there is no application and nothing is pumped.
void SetMessagePumpHook(TMessagePumpHook hook);

void ProcessMessagesThrottled(TDateTime interval);

// Forgets when the last pump happened, so the next call pumps (for tests).
void ResetMessagePumpForTesting();
