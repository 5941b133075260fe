// One download of DownloadFile as steps, so that a driver can perform its transfers among
// others (THttpTransfers) while DownloadFile performs them one after the other.
#pragma once

#include "base/BusyCursor.h"
#include "net/DownloadFile.h"
#include "net/HttpClient.h"

#include <QFile>

#include <memory>
#include <optional>

class TDownloadJob
{
public:
    // details must outlive the job.
    TDownloadJob(const QString& url, const QString& targetFile, bool trace,
                 TDownloadDetails& details);
    ~TDownloadJob();
    TDownloadJob(const TDownloadJob&) = delete;
    TDownloadJob& operator=(const TDownloadJob&) = delete;

    // The client whose transfer comes next, begun; nullptr once the download is over.
    THttpClient* NextTransfer();
    // What the transfer NextTransfer answered came to.
    void TransferDone(const THttpResult& result);
    // Performs every transfer here, one after the other, until the download is over.
    void RunHere();
    // Ends a transfer begun and not done, as the user's stop would: the download fails.
    void Abandon();

    bool Over() const { return FOver; }
    // As DownloadFile answers them, once Over.
    int Status() const { return FStatus; }
    QString Message() const { return FMessage; }
    // The target, its path macros expanded.
    QString Target() const { return FTarget; }

    // Alone (the default), a transfer reports its own progress and pumps the window's messages.
    void SetAlone(bool alone) { FAlone = alone; }

private:
    void Start();
    void CheckConnection();
    void RemoveOldTarget();
    void CheckTargetFolder();
    void BeginAttempt(const QString& requestUrl, bool mayRetry);
    bool Received(const THttpResult& result, QString& errorText);
    void Fail(const QString& errorText, bool mayRetry);
    THttpContinuation Continuation();
    bool MustStartOver(const THttpResult& result) const;
    void StartOver();
    // Closes the target after a failed transfer: kept when it can be continued, else removed.
    void KeepOrRemove(bool bodyCut, bool refused);
    void RemoveTarget();
    void CheckNotFoundPage();
    void Finish();
    void Trace(const QString& text) const;

    const QString FUrl;
    QString FTarget;
    const bool FTrace;
    TDownloadDetails& FDetails;
    int FStatus = -1;
    QString FMessage;
    bool FOk = true;
    bool FRetry = false;
    bool FLocalFailure = false; // the failure lies on this side: another try cannot mend it
    bool FMayRetry = false;
    bool FStarted = false;
    bool FPending = false;
    bool FOver = false;
    bool FAlone = true;
    QString FRequestUrl;
    qint64 FResumeFrom = 0;
    QByteArray FIfRange; // of the body under way
    bool FBodyStarted = false;
    std::unique_ptr<QFile> FFile;
    std::unique_ptr<THttpClient> FClient;
    std::optional<TBusyCursorScope> FBusy;
};
