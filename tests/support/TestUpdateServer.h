// A test update server on 127.0.0.1 (HTTP or HTTPS): a publication folder plus chosen faults.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct TTestAnswer
{
    int Status = 200;
    QByteArray Body;
    // A Content-Length above the body's size: the connection closes once the body is out.
    qint64 DeclaredLength = -1;
    // Half the body goes out, then nothing for this long (the wait ends early when the
    // server stops).
    int StallSeconds = 0;
    // The body goes out one byte at a time with this pause after each (the wait ends early
    // when the server stops).
    int TrickleMilliseconds = 0;
    // The body is sent again and again, without a length, until this many bytes are out: a
    // server that never ends, bounded so that the test does.
    qint64 RepeatUpTo = 0;
    // Sent as Location (for redirects).
    QByteArray Location;
    // Runs on the server's thread before the answer goes out.
    std::function<void()> OnRequest;
    // Sent as ETag and Last-Modified when not empty.
    QByteArray ETag;
    QByteArray LastModified;
    // A request for "bytes=N-" gets 206 and the body from N on (416 when N is past its end),
    // unless its If-Range names another validator than ETag or LastModified: then, as when
    // this is false, the whole body comes with 200.
    bool HonourRanges = false;
    // Of the body chosen (whole or the range), only this many bytes go out, though its whole
    // length is declared: the connection closes there. Negative: the whole body goes out.
    qint64 CutAfter = -1;

    static TTestAnswer Page(const QByteArray& body, int status = 200)
    {
        TTestAnswer answer;
        answer.Status = status;
        answer.Body = body;
        return answer;
    }
    static TTestAnswer Redirect(const QString& location, int status = 302)
    {
        TTestAnswer answer;
        answer.Status = status;
        answer.Location = location.toUtf8();
        return answer;
    }
    static TTestAnswer CutShort(const QByteArray& body, qint64 declaredLength)
    {
        TTestAnswer answer = Page(body);
        answer.DeclaredLength = declaredLength;
        return answer;
    }
    static TTestAnswer Stalled(const QByteArray& body, int seconds)
    {
        TTestAnswer answer = Page(body);
        answer.StallSeconds = seconds;
        return answer;
    }
    static TTestAnswer Trickle(const QByteArray& body, int milliseconds)
    {
        TTestAnswer answer = Page(body);
        answer.TrickleMilliseconds = milliseconds;
        return answer;
    }
    // A published file as a server of static files sends it.
    static TTestAnswer Ranged(const QByteArray& body, const QByteArray& etag)
    {
        TTestAnswer answer = Page(body);
        answer.ETag = etag;
        answer.HonourRanges = true;
        return answer;
    }
    static TTestAnswer Endless(const QByteArray& piece, qint64 upTo)
    {
        TTestAnswer answer = Page(piece);
        answer.RepeatUpTo = upTo;
        return answer;
    }
};

// What a request asked for and what its answer carried.
struct TTestRequest
{
    QString Path;
    QByteArray Range;   // empty when not asked
    QByteArray IfRange; // empty when not sent
    int Status = 0;
    // The body a chosen answer sent (its range, up to its cut); -1 when served from the folder.
    qint64 BodyBytes = -1;
};

class TTestUpdateServer
{
public:
    // Plain HTTP.
    TTestUpdateServer();
    // HTTPS with the certificate and key in PEM files.
    TTestUpdateServer(const QString& certFile, const QString& keyFile);
    ~TTestUpdateServer();

    int Port() const;
    // "http://127.0.0.1:port" or "https://127.0.0.1:port", without a trailing slash.
    QString BaseUrl() const;
    // Paths without a chosen answer are served from this folder (percent-decoded).
    void ServeFolder(const QString& folder);
    void SetAnswer(const QString& path, const TTestAnswer& answer);
    // One entry per request: the path, a blank, the user agent.
    QStringList Requests() const;
    // Every request to path, in order.
    QList<TTestRequest> RequestsFor(const QString& path) const;
    // The client's port of each request: equal ports mean one reused connection.
    QList<int> ClientPorts() const;
    // Every request waits, before it is answered, until count requests are waiting at once
    // (or 20 seconds have passed, or the server stops): a client that asks one file after the
    // other never gets there.
    void HoldRequestsUntilConcurrent(int count);
    // The most requests that were being handled at once.
    int MostConcurrentRequests() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
