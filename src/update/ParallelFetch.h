// The rows of a run fetched concurrently: their downloads run together, each file is
// decompressed and checked as soon as it has arrived, and what the user sees and the log are
// given row by row, in the order of the rows, each row's lines whole.
#pragma once

#include "update/FileFetcher.h"
#include "update/UpdateSettings.h"

#include <functional>
#include <memory>

class IUpdateScreen;
class TRunRows;

class TParallelFetch
{
public:
    // A fetcher for one row, whose lines go to the screen given.
    using TFetcherFactory = std::function<std::unique_ptr<TFileFetcher>(IUpdateScreen&)>;
    // Called in row order: Reached for every row of the copy before its lines are told,
    // Fetched after them for a row whose file is staged and checked.
    struct TRowDone
    {
        std::function<void(int recNo, const TRowToFetch& row)> Reached;
        std::function<void(int recNo, const TRowToFetch& row, const TStagedFile& staged)> Fetched;
    };

    TParallelFetch(TRunRows& rows, TFetcherFactory makeFetcher, const TTransferSettings& transfers,
                   IUpdateScreen& screen, std::function<bool()> stopRequested);
    ~TParallelFetch();

    // The compressed bytes of every row to fetch, when the list told them all: the total of the
    // download progress is then known from the start.
    void ExpectBytes(qint64 compressedBytes) { FExpectedBytes = compressedBytes; }

    // From the copy's current row to its end. False at the first row, in row order, that
    // failed (its lines told, the rows after it left out) or when the stop was asked for.
    bool FetchAll(const TRowDone& rowDone);
    // Why FetchAll answered false: the failed row's reason, or Stopped.
    TUpdateFailure Failure() const { return FFailure; }

private:
    struct TSlot;
    void StartRows();
    void TakeArrived();
    void CompleteArrived();
    bool FlushDone(const TRowDone& rowDone);
    void AbandonAfter(const TSlot* failed);
    void AbandonAll();
    bool Finished() const;
    void ReportProgress() const;

    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    TUpdateFailure FFailure = TUpdateFailure::None;
    qint64 FExpectedBytes = 0;
};
