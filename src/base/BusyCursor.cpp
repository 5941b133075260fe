#include "base/BusyCursor.h"

namespace {

// Touched only on the user-interface thread, like the cursor itself.
int Count = 0;

TBusyCursorHook& Hook()
{
    static TBusyCursorHook hook;
    return hook;
}

void ShowBusy(bool busy)
{
    if (Hook())
        Hook()(busy);
}

} // namespace

void BusyCursorBegin()
{
    ++Count;
    ShowBusy(true);
}

void BusyCursorEnd()
{
    --Count;
    if (Count <= 0) {
        Count = 0;
        ShowBusy(false);
    }
}

int BusyCount()
{
    return Count;
}

void SetBusyCursorHook(TBusyCursorHook hook)
{
    Hook() = std::move(hook);
}
