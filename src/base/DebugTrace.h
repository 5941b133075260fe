// The process-wide debug trace: one line per call to the debugger output (standard error here).
#pragma once

#include <QString>

#include <functional>

// The trace is sent only while the level is above 0. It starts at 1.
int DebugLevel();
void SetDebugLevel(int level);

// Safe from any thread; never fails.
void DebugTrace(const QString& text);

using TTraceSink = std::function<void(const QString&)>;
// Replaces standard error as the trace's destination (tests capture lines this way);
// an empty sink restores standard error.
void SetTraceSink(TTraceSink sink);
