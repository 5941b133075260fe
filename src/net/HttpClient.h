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

    // The reasons the last secure request was refused for; a plain request leaves them as
    // they are.
    TCertFailures CertFailures() const { return FCertFailures; }

private:
    struct TCurl;
    std::unique_ptr<TCurl> FCurl;
    QByteArray FUserAgent;
    TCertFailures FCertFailures = 0;
};
