// A process-wide nesting count that shows the busy cursor while any long operation runs.
#pragma once

#include <functional>

void BusyCursorBegin();
void BusyCursorEnd();
int BusyCount();

// The GUI installs the hook that shows (true) or restores (false) the cursor; without it the
// count is still kept.
using TBusyCursorHook = std::function<void(bool busy)>;
void SetBusyCursorHook(TBusyCursorHook hook);

// Pairs Begin and End on every path out of a scope.
class TBusyCursorScope
{
public:
    TBusyCursorScope() { BusyCursorBegin(); }
    ~TBusyCursorScope() { BusyCursorEnd(); }
    TBusyCursorScope(const TBusyCursorScope&) = delete;
    TBusyCursorScope& operator=(const TBusyCursorScope&) = delete;
};
