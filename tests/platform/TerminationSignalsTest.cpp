// A termination signal reaches the event loop as a call, instead of killing the process.
#include "platform/TerminationSignals.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Gives the signals back to the system afterwards, so Ctrl+C still stops the test program.
class TerminationSignals : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            std::signal(signal, SIG_DFL);
    }
};

TEST_F(TerminationSignals, EachSignalRunsTheHandlerOnTheEventLoop)
{
    QObject receiver;
    QEventLoop loop;
    QList<int> calls;
    int current = 0;
    ASSERT_TRUE(CallOnTerminationSignal(&receiver, [&] {
        calls << current;
        loop.quit();
    }));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        current = signal;
        std::raise(signal);
        // The handler only wrote a byte: nothing has run yet.
        EXPECT_FALSE(calls.contains(signal));
        // A generous bound, so a lost signal fails the test instead of hanging it.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(calls.contains(signal)) << signal;
    }
    EXPECT_EQ(calls.size(), 3);
}

TEST_F(TerminationSignals, ALaterCallReplacesTheHandler)
{
    QObject receiver;
    QEventLoop loop;
    QString called;
    ASSERT_TRUE(CallOnTerminationSignal(&receiver, [&] { called += QLatin1Char('a'); }));
    ASSERT_TRUE(CallOnTerminationSignal(&receiver, [&] {
        called += QLatin1Char('b');
        loop.quit();
    }));
    std::raise(SIGTERM);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(called, QStringLiteral("b"));
}

} // namespace
