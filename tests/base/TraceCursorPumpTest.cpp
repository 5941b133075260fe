/*
 * Checks three process-wide services through their test hooks. DebugTrace passes lines on only
 * while the debug level is positive. The busy-cursor counter nests and never goes below zero.
 * ProcessMessagesThrottled pumps at most once per interval on the fixed clock, and traces a
 * warning when the application reports it is terminating.
 */
#include "base/BusyCursor.h"
#include "base/DebugTrace.h"
#include "base/MessagePump.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

// The first line passes before any SetDebugLevel call, and lines reach the capture with no prefix
// added.
TEST(DebugTrace, SendsEachLineUnchangedWhileTheLevelIsPositive)
{
    TTraceCapture trace;
    DebugTrace(QStringLiteral("> primo"));
    SetDebugLevel(0);
    DebugTrace(QStringLiteral("> nascosto"));
    SetDebugLevel(1);
    DebugTrace(QStringLiteral("*** secondo"));
    EXPECT_EQ(trace.Lines(),
              (QStringList{QStringLiteral("> primo"), QStringLiteral("*** secondo")}));
}

// The hook gets true on every Begin but false only when the count falls back to zero. An End
// beyond zero leaves the count at 0, and the scope object adds one for its lifetime. The hook is
// cleared at the end because its lambda refers to the local list.
TEST(BusyCursor, NestsAndNeverGoesBelowZero)
{
    QList<bool> shown;
    SetBusyCursorHook([&](bool busy) { shown << busy; });
    BusyCursorBegin();
    BusyCursorBegin();
    BusyCursorBegin();
    BusyCursorEnd();
    BusyCursorEnd();
    EXPECT_EQ(BusyCount(), 1);
    EXPECT_EQ(shown, (QList<bool>{true, true, true}));
    BusyCursorEnd();
    EXPECT_EQ(shown.last(), false);
    BusyCursorEnd(); // one End too many
    EXPECT_EQ(BusyCount(), 0);
    {
        TBusyCursorScope scope;
        EXPECT_EQ(BusyCount(), 1);
    }
    EXPECT_EQ(BusyCount(), 0);
    SetBusyCursorHook({});
}

// The count does not depend on a hook being installed.
TEST(BusyCursor, KeepsCountingWithoutAHook)
{
    BusyCursorBegin();
    EXPECT_EQ(BusyCount(), 1);
    BusyCursorEnd();
    EXPECT_EQ(BusyCount(), 0);
}

// SetUp resets the pump state and installs hooks that count pumps and report Terminated. TearDown
// removes them, because the lambdas capture this and must not outlive the fixture.
class MessagePumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetMessagePumpForTesting();
        SetMessagePumpHook({[this] { ++Pumps; }, [this] { return Terminated; }});
    }
    void TearDown() override { SetMessagePumpHook({}); }

    int Pumps = 0;
    bool Terminated = false;
};

// The clock starts at 10:00:00. The call at +0.5 s is inside the one-second interval and does
// nothing, while the one at +1.5 s pumps again.
TEST_F(MessagePumpTest, PumpsAtMostOncePerInterval)
{
    TScopedClock clock(EncodeDateTime(2024, 5, 1, 10, 0, 0));
    ProcessMessagesThrottled(OneSecond); // the first call always pumps
    clock.Advance(OneSecond / 2);
    ProcessMessagesThrottled(OneSecond);
    EXPECT_EQ(Pumps, 1);
    clock.Advance(OneSecond); // 1.5 s after the first
    ProcessMessagesThrottled(OneSecond);
    EXPECT_EQ(Pumps, 2);
}

TEST_F(MessagePumpTest, TracesWhenTheApplicationIsTerminating)
{
    TTraceCapture trace;
    Terminated = true;
    ProcessMessagesThrottled(OneSecond);
    EXPECT_EQ(trace.Lines(),
              QStringList{QStringLiteral("! Attenzione ! Application.Terminated=true")});
}

// After a reset, with no hook installed by this test, the call leaves no trace line.
TEST(MessagePump, DoesNothingWithoutAnApplication)
{
    ResetMessagePumpForTesting();
    TTraceCapture trace;
    ProcessMessagesThrottled(OneSecond);
    EXPECT_TRUE(trace.Lines().isEmpty());
}
