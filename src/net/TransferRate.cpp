/*
 * Keeps timestamped byte counts in a deque trimmed to a moving window; the rate is the byte
 * difference between the oldest and newest sample over their time span, and Figures derives the
 * time left from it and the announced total.
 */
#include "net/TransferRate.h"

#include <chrono>
#include <cmath>

namespace {

qint64 SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

TTransferRate::TTransferRate(TMillisecondsClock clock)
    : FClock(clock ? std::move(clock) : TMillisecondsClock(SteadyMilliseconds))
{
}

void TTransferRate::Restart()
{
    FSamples.clear();
    FTotal = 0;
}

void TTransferRate::Add(qint64 received, qint64 total)
{
    // A count of zero, or one below the latest sample, means a new download, so the old samples
    // are dropped first.
    if (received == 0 || (Started() && received < FSamples.back().Received))
        Restart();
    const qint64 now = FClock();
    FSamples.push_back({now, received});
    FTotal = total;
    // The oldest sample kept is the last one at or before the window's start, so the window
    // stays whole once it has filled.
    while (FSamples.size() > 2 && now - FSamples[1].Milliseconds >= WindowMilliseconds)
        FSamples.pop_front();
}

double TTransferRate::BytesPerSecond() const
{
    if (FSamples.size() < 2)
        return 0;
    const TSample& oldest = FSamples.front();
    const TSample& newest = FSamples.back();
    const qint64 span = newest.Milliseconds - oldest.Milliseconds;
    // Under 500 ms the rate reads 0, so SecondsLeft stays -1 until the span is long enough.
    if (span < ShortestSpanMilliseconds)
        return 0;
    return double(newest.Received - oldest.Received) * 1000.0 / double(span);
}

TTransferFigures TTransferRate::Figures() const
{
    TTransferFigures figures;
    if (!Started())
        return figures;
    figures.Received = FSamples.back().Received;
    figures.Total = FTotal;
    figures.BytesPerSecond = BytesPerSecond();
    // Total 1000, received 300, rate 150 B/s: 700 / 150 = 4.67, rounded up to 5 s; with 1000
    // received it is 0 whatever the rate.
    if (figures.TotalKnown() && figures.Received >= figures.Total)
        figures.SecondsLeft = 0;
    else if (figures.TotalKnown() && figures.BytesPerSecond > 0)
        figures.SecondsLeft =
            qint64(std::ceil(double(figures.Total - figures.Received) / figures.BytesPerSecond));
    return figures;
}
