// A blocking HTTP(S) GET that streams the body into a device, on libcurl.
#pragma once

#include "net/CertificateFailures.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

struct THttpResult
{
    bool Ok = false;
    // Why the request failed; an answer of 400 or above gives its status line, for example
    // "HTTP/1.1 404 Not Found".
    QString ErrorText;
    qint64 BytesWritten = 0;
    // The body went past the limit given to Get; what came before the limit was written.
    bool TooLong = false;
    // The sink refused a write (ErrorText holds its reason).
    bool WriteFailed = false;
    // The server had begun to send the body when the transfer failed (cut, stalled, too slow,
    // stopped): the address and its certificate are fine, the link is not.
    bool CutInBody = false;
    // The status of the final answer (0 when none came).
    long StatusCode = 0;
    // A request for the rest of a body: the server continued it (206 from the offset asked).
    bool Continued = false;
    // ... or refused the range (416), or answered a range other than the one asked for: the
    // bytes held cannot be continued.
    bool RangeRefused = false;
};

// What identifies the body of an answer, for asking for its rest later with If-Range.
struct THttpValidators
{
    QByteArray ETag;
    QByteArray LastModified;

    // A weak ETag may not guard a range: the date stands in for it then.
    QByteArray IfRange() const;
};

// Asks for a body from an offset on, the sink already holding the bytes before it. If-Range
// makes a server whose file changed since send it whole (200); so does a server that ignores
// ranges. Either way the sink is emptied before the first byte of the whole body.
struct THttpContinuation
{
    qint64 From = 0; // 0: the whole body, as always
    QByteArray IfRange;
    // Empties the sink; false when it could not.
    std::function<bool()> EmptySink;
    // Called once the answer is known to carry the body, before its first byte is written
    // (also for an empty body): its validators, and whether it continues the bytes held.
    std::function<void(const THttpValidators&, bool continues)> BodyStarts;
};

// Asked while a transfer runs; true stops it.
using TTransferStop = std::function<bool()>;

// Connections and TLS sessions are kept process-wide between clients, so many small requests
// to one server pay a single handshake.
class THttpClient
{
public:
    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    void SetUserAgent(const QByteArray& userAgent) { FUserAgent = userAgent; }

    // Redirects are followed (at most 10, never from https to http). An answer of 400 or
    // above, a body cut short, a stalled or failed transfer and a failed write are failures;
    // the body of an error answer is never written. A body longer than maxBytes (when not
    // negative) is a failure too, and the transfer stops there. While it runs, the window's
    // messages are let through about once a second and stop is asked; true ends the transfer.
    THttpResult Get(const QString& url, QIODevice& sink, qint64 maxBytes = -1,
                    const TTransferStop& stop = {});

    // The same request in two halves, for a driver that performs many at once (THttpTransfers):
    // Begin prepares it, the driver performs it, End answers as Get would. The sink and stop
    // must live until End.
    // With a continuation, maxBytes bounds the whole body, the bytes held included.
    void Begin(const QString& url, QIODevice& sink, qint64 maxBytes = -1,
               const TTransferStop& stop = {}, const THttpContinuation& continuation = {});
    THttpResult End(int curlCode);
    // Performs what Begin prepared, here and now.
    THttpResult Perform();
    // Forgets what Begin prepared, unperformed or taken from its driver unfinished.
    void Drop();
    // The libcurl easy handle that Begin prepared.
    void* Handle() const;
    // Alone, a transfer reports its bytes to the download progress hook and lets the window's
    // messages through; among others, the driver does both for all of them.
    void SetAlone(bool alone) { FAlone = alone; }

    // The reasons the last secure request was refused for; a plain request leaves them as
    // they are.
    TCertFailures CertFailures() const { return FCertFailures; }

private:
    struct TCurl;
    std::unique_ptr<TCurl> FCurl;
    QByteArray FUserAgent;
    TCertFailures FCertFailures = 0;
    bool FAlone = true;
    // The request Begin prepared, until End.
    struct TPending;
    std::unique_ptr<TPending> FPending;
};
