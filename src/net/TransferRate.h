// The rate of a download over the last few seconds, and the time left at that rate. A moving
// window follows a link that changes speed and drops to nothing in a stall, where an average
// since the start would promise a time the download will not keep.
#pragma once

#include "net/TransferFigures.h"

#include <deque>
#include <functional>

class TTransferRate
{
public:
    // Milliseconds of a clock that never goes back; the default is the steady clock.
    using TMillisecondsClock = std::function<qint64()>;
    static constexpr qint64 WindowMilliseconds = 5000;
    // A rate over less than this would jump with every packet.
    static constexpr qint64 ShortestSpanMilliseconds = 500;

    explicit TTransferRate(TMillisecondsClock clock = {});

    // What has come so far, as the download progress hook tells it. Fewer bytes than before, or
    // none, mean that a new download began: the window starts again.
    void Add(qint64 received, qint64 total);
    void Restart();
    bool Started() const { return !FSamples.empty(); }
    TTransferFigures Figures() const;

private:
    struct TSample
    {
        qint64 Milliseconds;
        qint64 Received;
    };
    double BytesPerSecond() const;

    TMillisecondsClock FClock;
    std::deque<TSample> FSamples; // oldest first, spanning at most the window
    qint64 FTotal = 0;
};
