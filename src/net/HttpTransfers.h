// Many downloads at once on libcurl's multi interface: HTTP/2 streams over one connection when
// the server offers it, otherwise a small pool of HTTP/1.1 connections per server.
#pragma once

#include <QList>

#include <memory>

class TDownloadJob;

class THttpTransfers
{
public:
    // connectionsPerServer bounds the HTTP/1.1 connections to one server; transfers beyond them
    // wait for a free one. maxBytesPerSecond (0: none) is shared by the transfers running.
    explicit THttpTransfers(int connectionsPerServer, qint64 maxBytesPerSecond = 0);
    ~THttpTransfers();
    THttpTransfers(const THttpTransfers&) = delete;
    THttpTransfers& operator=(const THttpTransfers&) = delete;

    // Performs the job's transfers among the others; the job must live until it is answered
    // by Run or Abandon. A job with nothing to transfer is answered by the next Run.
    void Add(TDownloadJob& job);
    // Moves every transfer on, waiting at most waitMilliseconds for something to happen;
    // answers the jobs that are over.
    QList<TDownloadJob*> Run(int waitMilliseconds);
    // Ends the job's transfer, if it has one running; the job is over, failed.
    void Abandon(TDownloadJob& job);
    int Running() const;
    // Bytes received by the transfers of this driver, finished ones included, and bytes they
    // announced (finished ones at what they received).
    qint64 BytesReceived() const;
    qint64 BytesAnnounced() const;
    // Whether every running transfer has had its length announced: only then is BytesAnnounced
    // what they will bring.
    bool LengthsAnnounced() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
