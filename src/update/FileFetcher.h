// One row's file, from the update server to the staging folders: download the gzip copy,
// decompress it, check its digests and give it the published time.
#pragma once

#include "base/DateTime.h"
#include "update/AcceptedList.h"
#include "update/StagingFolders.h"
#include "update/UpdateOutcome.h"
#include "update/UpdateSettings.h"

#include "net/DownloadFile.h"

#include <functional>
#include <memory>
#include <optional>

class IUpdateScreen;
class TDownloadJob;
struct TGunzipLimits;
struct TGunzipResult;

// What the fetch needs of an update row.
struct TRowToFetch
{
    QString Name;   // NomeFile, as published
    int Number = 0; // from 1, for the trace
    TDateTime DataNew = 0;
    QString MD5New; // empty when no digest was published
};

// Where a fetched row's files are staged.
struct TStagedFile
{
    QString Compressed;
    QString Output;
    TCheckedContent Content; // of Output
};

// A row's download between TFileFetcher::Begin and TFileFetcher::Complete.
struct TRowDownload
{
    TRowDownload();
    ~TRowDownload();

    TRowToFetch Row;
    TStagedFile Staged;
    const TSignedFile* Expected = nullptr; // nullptr for an unsigned list
    TDownloadDetails Details;
    std::unique_ptr<TDownloadJob> Job;
};

class TFileFetcher
{
public:
    // stopRequested is asked while a transfer runs; true ends it.
    TFileFetcher(const TUpdateSource& source, const TStagingFolders& staging,
                 const TAcceptedList& accepted, const TUpdateLimits& limits,
                 std::function<bool()> stopRequested, IUpdateScreen& screen);

    // The staged file, checked; empty on any failure, which is told and logged.
    std::optional<TStagedFile> Fetch(const TRowToFetch& row);
    // The same in two halves, for a caller that performs the download among others: the row's
    // download, not yet performed (nullptr when the row is refused, told and logged), and
    // what its file came to once the download is over.
    std::unique_ptr<TRowDownload> Begin(const TRowToFetch& row);
    std::optional<TStagedFile> Complete(TRowDownload& download);
    // Why the last Fetch failed.
    TUpdateFailure Failure() const { return FFailure; }

private:
    // The signed description of the row's file; nullptr for an unsigned list (ok stays) or a
    // name the signature lacks (ok becomes false).
    const TSignedFile* SignedFileOf(const QString& name, bool& ok);
    bool CheckNameFits(const QString& name, const TStagedFile& staged);
    void BeginDownload(TRowDownload& download);
    void ContinueEarlierDownload(const QString& url, TRowDownload& download);
    bool CheckDownload(const TRowDownload& download);
    bool CheckCompressedSize(const QString& name, const QString& compressed, int status,
                             const QString& message, const TDownloadDetails& details,
                             const TSignedFile& expected);
    // True when the output was decompressed whole (and no larger than expected).
    bool Decompress(const QString& compressed, const QString& relative, const QString& output,
                    const TSignedFile* expected, TGunzipResult& result);
    TGunzipLimits DecompressionLimits(const TSignedFile* expected) const;
    void ReportDecompressionFailure(const QString& compressed, const QString& relative,
                                    const TSignedFile* expected, const TGunzipResult& result);
    bool CheckDigest(const TRowToFetch& row, const QString& output, const QByteArray& digest);
    bool CheckSignedContent(const QString& relative, const QString& output,
                            const TGunzipResult& result, const TSignedFile& expected);

    TUpdateSource FSource;
    TStagingFolders FStaging;
    TAcceptedList FAccepted;
    TUpdateLimits FLimits;
    std::function<bool()> FStopRequested;
    IUpdateScreen& FScreen;
    TUpdateFailure FFailure = TUpdateFailure::None;
};
