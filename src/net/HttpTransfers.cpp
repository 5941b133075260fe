/*
 * Drives many downloads at once through one libcurl multi handle. Add passes a job to Launch,
 * which asks the job for its next transfer's client and registers that client's easy handle in
 * Running, or puts the job in Over when it has none. Run advances every transfer through Perform.
 * Each completed handle goes to Finished, which ends the client, reports the result to the job and
 * launches the job's following transfer, so a job lands in Over only once it yields no further
 * transfer. Run returns Over and empties it, while FinishedBytes keeps the bytes of ended
 * transfers for the byte totals.
 */
#include "net/HttpTransfers.h"

#include "net/DownloadJob.h"

#include <curl/curl.h>

#include <QHash>

#include <algorithm>
#include <utility>

struct THttpTransfers::TImpl
{
    // Created with the struct and released in the destructor; every handle of this driver is added
    // to this one multi handle.
    CURLM* Multi = curl_multi_init();
    qint64 MaxBytesPerSecond = 0;
    // Keys are exactly the easy handles currently added to Multi; Finished and Abandon remove an
    // entry together with its handle.
    QHash<CURL*, TDownloadJob*> Running;
    // Jobs answered since the last Run, which hands them out and leaves the list empty.
    QList<TDownloadJob*> Over;
    qint64 FinishedBytes = 0;

    ~TImpl()
    {
        // Each still-running handle is detached and its job told Abandon before the multi handle
        // is cleaned up, so no easy handle is left attached to a freed multi handle.
        for (auto it = Running.cbegin(); it != Running.cend(); ++it) {
            curl_multi_remove_handle(Multi, it.key());
            it.value()->Abandon();
        }
        curl_multi_cleanup(Multi);
    }

    // Moves every transfer on and answers those that ended.
    void Perform()
    {
        int stillRunning = 0;
        curl_multi_perform(Multi, &stillRunning);
        int left = 0;
        // curl_multi_info_read returns null once no message is queued, which ends the loop; left
        // is not used.
        while (CURLMsg* message = curl_multi_info_read(Multi, &left)) {
            if (message->msg == CURLMSG_DONE)
                Finished(message->easy_handle, message->data.result);
        }
    }

    // Starts the job's next transfer, or counts it over.
    void Launch(TDownloadJob& job)
    {
        job.SetAlone(false);
        THttpClient* client = job.NextTransfer();
        // A null client means the job has nothing more to transfer: it waits in Over until the
        // next Run returns it, which is also how a job added with nothing to transfer gets
        // answered.
        if (!client) {
            Over << &job;
            return;
        }
        auto* handle = static_cast<CURL*>(client->Handle());
        Running.insert(handle, &job);
        curl_multi_add_handle(Multi, handle);
        // The running count grew by one, so every transfer's share of the limit is recomputed.
        ShareBandwidth();
    }

    void Finished(CURL* handle, CURLcode code)
    {
        // Taking the entry first keeps Running free of the handle before the job starts its next
        // transfer; the bytes move into FinishedBytes so BytesReceived still counts them once the
        // handle has left Running.
        TDownloadJob* job = Running.take(handle);
        FinishedBytes += Received(handle);
        curl_multi_remove_handle(Multi, handle);
        THttpClient* client = job->NextTransfer();
        job->TransferDone(client->End(code));
        // Either adds the job's following transfer to Multi or, when there is none, puts the job
        // in Over.
        Launch(*job);
        // Needed when Launch put the job in Over: Running then shrank by one without Launch
        // resharing, so the remaining transfers get a larger share.
        ShareBandwidth();
    }

    static qint64 Received(CURL* handle)
    {
        curl_off_t bytes = 0;
        curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
        return qint64(bytes);
    }

    // libcurl limits each transfer on its own: the whole run's limit is split among them,
    // again whenever their number changes.
    void ShareBandwidth() const
    {
        if (MaxBytesPerSecond <= 0 || Running.isEmpty())
            return;
        // With a limit of 100000 B/s and 3 transfers each gets 33333 B/s; with 200 transfers the
        // quotient 500 is raised to the floor of 1024, so the sum can exceed the limit.
        const curl_off_t share =
            std::max<curl_off_t>(1024, curl_off_t(MaxBytesPerSecond / Running.size()));
        for (CURL* handle : Running.keys())
            curl_easy_setopt(handle, CURLOPT_MAX_RECV_SPEED_LARGE, share);
    }
};

THttpTransfers::THttpTransfers(int connectionsPerServer, qint64 maxBytesPerSecond)
    : FImpl(std::make_unique<TImpl>())
{
    // HTTP/2 multiplexing is requested on the multi handle; the host connection cap is at least 1,
    // so a zero or negative connectionsPerServer gives one connection.
    curl_multi_setopt(FImpl->Multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
    curl_multi_setopt(FImpl->Multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                      long(std::max(1, connectionsPerServer)));
    FImpl->MaxBytesPerSecond = maxBytesPerSecond;
}

THttpTransfers::~THttpTransfers() = default;

void THttpTransfers::Add(TDownloadJob& job)
{
    FImpl->Launch(job);
}

QList<TDownloadJob*> THttpTransfers::Run(int waitMilliseconds)
{
    // Performing before any wait lets transfers that ended since the last call reach Over, which
    // decides whether to wait.
    FImpl->Perform();
    // Waiting only when nothing is over: a transfer that ended meanwhile is answered at once.
    if (FImpl->Over.isEmpty() && !FImpl->Running.isEmpty()) {
        // The extra descriptors are null and 0, so only libcurl's own sockets, or the timeout, end
        // the wait.
        curl_multi_poll(FImpl->Multi, nullptr, 0, waitMilliseconds, nullptr);
        FImpl->Perform();
    }
    // Hands back the collected jobs and leaves Over empty, so each job is returned by exactly one
    // Run.
    return std::exchange(FImpl->Over, {});
}

void THttpTransfers::Abandon(TDownloadJob& job)
{
    // Linear search over the running transfers; a job with no handle in Running is left untouched
    // and its Abandon is not called.
    for (auto it = FImpl->Running.begin(); it != FImpl->Running.end(); ++it) {
        if (it.value() != &job)
            continue;
        curl_multi_remove_handle(FImpl->Multi, it.key());
        FImpl->Running.erase(it);
        job.Abandon();
        FImpl->ShareBandwidth();
        return;
    }
}

int THttpTransfers::Running() const
{
    return int(FImpl->Running.size());
}

qint64 THttpTransfers::BytesReceived() const
{
    qint64 bytes = FImpl->FinishedBytes;
    // Running transfers add what they have downloaded so far to the total of finished ones.
    for (CURL* handle : FImpl->Running.keys())
        bytes += TImpl::Received(handle);
    return bytes;
}

bool THttpTransfers::LengthsAnnounced() const
{
    for (CURL* handle : FImpl->Running.keys()) {
        curl_off_t length = -1;
        // libcurl reports -1 while no length is known, so the initial -1 also stands when the
        // query fails.
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length < 0)
            return false;
    }
    return true;
}

qint64 THttpTransfers::BytesAnnounced() const
{
    qint64 bytes = FImpl->FinishedBytes;
    for (CURL* handle : FImpl->Running.keys()) {
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // An unknown or zero length counts what has arrived so far: a transfer at 300 received
        // bytes with no length adds 300, one announcing 5000 adds 5000.
        bytes += length > 0 ? qint64(length) : TImpl::Received(handle);
    }
    return bytes;
}
