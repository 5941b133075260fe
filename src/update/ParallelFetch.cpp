#include "update/ParallelFetch.h"

#include "base/DebugTrace.h"
#include "base/MessagePump.h"
#include "net/DownloadJob.h"
#include "net/DownloadProgress.h"
#include "net/HttpTransfers.h"
#include "update/RunRows.h"
#include "update/UpdateScreen.h"

#include <deque>

namespace {

// A row's lines held back until the rows before it have been told.
class TRecordedScreen : public TNullUpdateScreen
{
public:
    void Show(const QString& text) override { FLines.push_back({true, text}); }
    void Log(const QString& text) override { FLines.push_back({false, text}); }

    void Replay(IUpdateScreen& screen) const
    {
        for (const auto& [shown, text] : FLines) {
            if (shown)
                screen.Show(text);
            else
                screen.Log(text);
        }
    }

private:
    std::vector<std::pair<bool, QString>> FLines;
};

// Rows told, at most, behind one that is still arriving: enough to keep the link busy behind a
// large file, few enough that their results cost nothing.
constexpr size_t MaxRowsAhead = 1024;
constexpr int PollMilliseconds = 100;

} // namespace

struct TParallelFetch::TSlot
{
    enum class TState
    {
        Arriving,
        Arrived,
        Done
    };

    int RecNo = 0;
    TRowToFetch Row;
    TRecordedScreen Screen;
    std::unique_ptr<TFileFetcher> Fetcher;
    std::unique_ptr<TRowDownload> Download;
    TState State = TState::Done;
    bool ToFetch = false;
    std::optional<TStagedFile> Staged;
    TUpdateFailure Failure = TUpdateFailure::None;

    bool Failed() const { return State == TState::Done && ToFetch && !Staged; }
};

struct TParallelFetch::TImpl
{
    TImpl(TRunRows& rows, TFetcherFactory makeFetcher, const TTransferSettings& settings,
          IUpdateScreen& screen, std::function<bool()> stopRequested)
        : Rows(rows), MakeFetcher(std::move(makeFetcher)), Settings(settings), Screen(screen),
          StopRequested(std::move(stopRequested)),
          Transfers(settings.ConnectionsPerServer, settings.MaxBytesPerSecond)
    {
    }

    TRunRows& Rows;
    TFetcherFactory MakeFetcher;
    TTransferSettings Settings;
    IUpdateScreen& Screen;
    std::function<bool()> StopRequested;
    THttpTransfers Transfers;
    std::deque<std::unique_ptr<TSlot>> Slots; // rows begun and not yet told, in row order
    bool NoMoreRows = false;                  // a failure or the stop: no row begins any more
    qint64 HeldBytes = 0;                     // of the copies continued, received by earlier runs
};

TParallelFetch::TParallelFetch(TRunRows& rows, TFetcherFactory makeFetcher,
                               const TTransferSettings& transfers, IUpdateScreen& screen,
                               std::function<bool()> stopRequested)
    : FImpl(std::make_unique<TImpl>(rows, std::move(makeFetcher), transfers, screen,
                                    std::move(stopRequested)))
{
}

TParallelFetch::~TParallelFetch()
{
    AbandonAll();
}

void TParallelFetch::StartRows()
{
    TImpl& d = *FImpl;
    while (!d.NoMoreRows && !d.Rows.Eof() && d.Slots.size() < MaxRowsAhead &&
           d.Transfers.Running() < d.Settings.TransfersAtOnce) {
        auto slot = std::make_unique<TSlot>();
        slot->RecNo = d.Rows.RecNo();
        slot->Row = d.Rows.Current();
        DebugTrace(QStringLiteral("recno=") + QString::number(slot->RecNo + 1));
        DebugTrace(QStringLiteral("---- ") + slot->Row.Name);
        slot->ToFetch = d.Rows.IsCurrentToFetch();
        if (slot->ToFetch) {
            slot->Fetcher = d.MakeFetcher(slot->Screen);
            slot->Download = slot->Fetcher->Begin(slot->Row);
            if (slot->Download) {
                d.HeldBytes += slot->Download->Details.ResumeFrom;
                slot->State = TSlot::TState::Arriving;
                d.Transfers.Add(*slot->Download->Job);
            } else {
                slot->Failure = slot->Fetcher->Failure();
                d.NoMoreRows = true;
            }
        }
        d.Slots.push_back(std::move(slot));
        d.Rows.Next();
    }
}

void TParallelFetch::TakeArrived()
{
    const QList<TDownloadJob*> over = FImpl->Transfers.Run(PollMilliseconds);
    for (const auto& slot : FImpl->Slots) {
        if (slot->State == TSlot::TState::Arriving && over.contains(slot->Download->Job.get()))
            slot->State = TSlot::TState::Arrived;
    }
}

// Files are unpacked and checked as they arrive, while the others go on arriving.
void TParallelFetch::CompleteArrived()
{
    for (const auto& slot : FImpl->Slots) {
        if (slot->State != TSlot::TState::Arrived)
            continue;
        slot->Staged = slot->Fetcher->Complete(*slot->Download);
        slot->Failure = slot->Fetcher->Failure();
        slot->State = TSlot::TState::Done;
        slot->Download.reset();
        if (slot->Failed()) {
            FImpl->NoMoreRows = true;
            AbandonAfter(slot.get());
        }
    }
}

// Rows after a failed one would never have been fetched one by one: they stop here.
void TParallelFetch::AbandonAfter(const TSlot* failed)
{
    bool after = false;
    for (const auto& slot : FImpl->Slots) {
        if (after && slot->State == TSlot::TState::Arriving) {
            FImpl->Transfers.Abandon(*slot->Download->Job);
            slot->State = TSlot::TState::Arrived;
        }
        after = after || slot.get() == failed;
    }
}

void TParallelFetch::AbandonAll()
{
    for (const auto& slot : FImpl->Slots) {
        if (slot->State == TSlot::TState::Arriving) {
            FImpl->Transfers.Abandon(*slot->Download->Job);
            slot->State = TSlot::TState::Arrived;
        }
    }
}

bool TParallelFetch::FlushDone(const TRowDone& rowDone)
{
    auto& waiting = FImpl->Slots;
    while (!waiting.empty() && waiting.front()->State == TSlot::TState::Done) {
        const std::unique_ptr<TSlot> slot = std::move(waiting.front());
        waiting.pop_front();
        rowDone.Reached(slot->RecNo, slot->Row);
        slot->Screen.Replay(FImpl->Screen);
        if (slot->Failed()) {
            FFailure = slot->Failure;
            return false;
        }
        if (slot->Staged)
            rowDone.Fetched(slot->RecNo, slot->Row, *slot->Staged);
    }
    return true;
}

bool TParallelFetch::Finished() const
{
    return FImpl->Slots.empty() && (FImpl->NoMoreRows || FImpl->Rows.Eof());
}

// The total is told only once it is known: from the list, or once every row has begun and the
// server announced every length. A total that grows as rows begin would make the time left a lie.
void TParallelFetch::ReportProgress() const
{
    const THttpTransfers& transfers = FImpl->Transfers;
    const qint64 announced = transfers.BytesAnnounced();
    const bool everyRowBegun = FImpl->NoMoreRows || FImpl->Rows.Eof();
    const bool everyLengthKnown = everyRowBegun && transfers.LengthsAnnounced();
    qint64 total = 0;
    // The bytes of continued copies are on disk already: the total is what this run fetches.
    if (FExpectedBytes > 0)
        total = qMax(FExpectedBytes - FImpl->HeldBytes, announced);
    else if (everyLengthKnown)
        total = announced;
    ReportDownloadProgress(transfers.BytesReceived(), total);
}

bool TParallelFetch::FetchAll(const TRowDone& rowDone)
{
    TImpl& d = *FImpl;
    // Nothing received yet: a face starts its figures again.
    ReportDownloadProgress(0, FExpectedBytes);
    while (!Finished()) {
        StartRows();
        TakeArrived();
        CompleteArrived();
        ReportProgress();
        if (!FlushDone(rowDone)) {
            AbandonAll();
            return false;
        }
        ProcessMessagesThrottled(OneSecond);
        if (!d.NoMoreRows && d.StopRequested()) {
            // Every transfer ends now; the first row it cut tells so, in its place.
            d.NoMoreRows = true;
            AbandonAll();
            FFailure = TUpdateFailure::Stopped;
        }
    }
    return FFailure == TUpdateFailure::None;
}
