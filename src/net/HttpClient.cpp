/*
 * Performs HTTP(S) GETs on libcurl easy handles borrowed from a process-wide pool that also shares
 * connections, TLS sessions and name lookups. Begin builds a TPending holding a TTransfer, which
 * the header, body, pre-request and progress callbacks read and update while the request runs; End
 * turns the final curl code and that state into a THttpResult and discards the TPending. Get and
 * Perform run the transfer on the calling thread, while Handle lets an outside driver perform it
 * between Begin and End. Each request resets the handle and rereads DownloadOptions before setting
 * anything.
 */
#include "net/HttpClient.h"

#include "base/DateTime.h"
#include "base/MessagePump.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "net/DownloadOptions.h"
#include "net/DownloadProgress.h"

#include <QIODevice>

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// One connection cache, TLS session cache and name cache for the whole process.
class TSharedCache
{
public:
    // Runs once, on the first call to Shared: initialises libcurl globally, then builds one share
    // handle whose lock callbacks receive this object through CURLSHOPT_USERDATA.
    TSharedCache()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        FShare = curl_share_init();
        curl_share_setopt(FShare, CURLSHOPT_LOCKFUNC, &TSharedCache::Lock);
        curl_share_setopt(FShare, CURLSHOPT_UNLOCKFUNC, &TSharedCache::Unlock);
        curl_share_setopt(FShare, CURLSHOPT_USERDATA, this);
        // Connections, TLS sessions and DNS results are pooled across every handle that sets
        // CURLOPT_SHARE to this share, which SetRequest does for each request.
        curl_share_setopt(FShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(FShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(FShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    ~TSharedCache()
    {
        for (CURL* handle : FIdle)
            curl_easy_cleanup(handle);
        curl_share_cleanup(FShare);
    }
    CURLSH* Handle() const { return FShare; }

    // A handle keeps its own transfer machinery between uses, so clients borrow rather than
    // build one each time.
    CURL* Borrow()
    {
        std::lock_guard guard(FIdleLock);
        if (FIdle.empty())
            return curl_easy_init();
        CURL* handle = FIdle.back();
        FIdle.pop_back();
        return handle;
    }
    void GiveBack(CURL* handle)
    {
        // Reset before pooling so the next borrower starts from libcurl's defaults; at most
        // MaxIdle handles wait, so one given back while four are idle is cleaned up instead.
        curl_easy_reset(handle);
        std::lock_guard guard(FIdleLock);
        if (FIdle.size() < MaxIdle)
            FIdle.push_back(handle);
        else
            curl_easy_cleanup(handle);
    }

private:
    // One mutex per kind of shared data, indexed by libcurl's curl_lock_data value; FLocks has
    // CURL_LOCK_DATA_LAST slots so every kind fits, and the access mode is ignored, so reads lock
    // exclusively too.
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        static_cast<TSharedCache*>(self)->FLocks.at(data).lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self)
    {
        static_cast<TSharedCache*>(self)->FLocks.at(data).unlock();
    }

    static constexpr size_t MaxIdle = 4;
    CURLSH* FShare = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> FLocks;
    std::mutex FIdleLock;
    std::vector<CURL*> FIdle;
};

// A function-local static, so the cache and curl_global_init come into being on first use and are
// torn down at process exit.
TSharedCache& Shared()
{
    static TSharedCache cache;
    return cache;
}

// Answers that leave out the reason phrase still name it, so callers can recognise them.
QByteArray ReasonPhrase(long code)
{
    // For example, an HTTP/2 answer arrives as "HTTP/2 404" and StatusLineText turns it into
    // "HTTP/2 404 Not Found"; codes not listed give an empty phrase and the line stays as it came.
    switch (code) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 410:
        return "Gone";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return {};
    }
}

// The state of one request, shared with libcurl's callbacks.
struct TTransfer
{
    QIODevice* Sink = nullptr;
    qint64 Written = 0;
    qint64 MaxBytes = -1;
    bool TooLong = false;
    QString WriteError;
    QByteArray StatusLine;
    long StatusCode = 0;
    bool RefusedErrorBody = false;
    bool Stalled = false;
    bool Stopped = false;
    bool Receiving = false;
    bool Alone = true;
    TTransferStop Stop;
    THttpContinuation Continuation;
    THttpValidators Validators;
    qint64 ContentRangeStart = -1;
    qint64 Base = 0; // bytes the sink held before this body, when it continues them
    bool BodyStarted = false;
    bool Continued = false;
    bool RangeRefused = false;
    TClock::time_point LastActivity = TClock::now();
    std::chrono::seconds ReceiveTimeout{30};

    void Touch() { LastActivity = TClock::now(); }
};

// Keeps only what StartBody and the validators need; names are compared lowercased, and
// "Content-Range: bytes 1000-1999/5000" yields ContentRangeStart 1000.
void ReadBodyHeader(const QByteArray& line, TTransfer& transfer)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "etag")
        transfer.Validators.ETag = value;
    else if (name == "last-modified")
        transfer.Validators.LastModified = value;
    else if (name == "content-range" && value.startsWith("bytes "))
        transfer.ContentRangeStart = value.mid(6).split('-').first().trimmed().toLongLong();
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<TTransfer*>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    transfer->Touch();
    if (line.startsWith("HTTP/")) {
        // A redirect's headers say nothing of the body that follows it.
        transfer->StatusLine = line;
        const QList<QByteArray> parts = line.split(' ');
        transfer->StatusCode = parts.size() > 1 ? parts.at(1).toLong() : 0;
        transfer->Validators = {};
        transfer->ContentRangeStart = -1;
    } else {
        ReadBodyHeader(line, *transfer);
    }
    return size * count;
}

// Whether the body starting now can be written: a continuation must start where the sink
// ends, and a whole body instead of a continuation starts in an empty sink.
bool StartBody(TTransfer& transfer)
{
    transfer.BodyStarted = true;
    const THttpContinuation& continuation = transfer.Continuation;
    // Three cases: a 206 from the offset asked continues the sink, a 206 from elsewhere is
    // refused, and a whole answer to a continuation empties the sink first. For example From 1000
    // with a Content-Range starting at 1000 sets Base to 1000; one starting at 0 sets RangeRefused
    // and returns false.
    if (continuation.From > 0 && transfer.StatusCode == 206) {
        if (transfer.ContentRangeStart != continuation.From) {
            transfer.RangeRefused = true;
            return false;
        }
        transfer.Base = continuation.From;
        transfer.Continued = true;
    } else if (continuation.From > 0 && continuation.EmptySink && !continuation.EmptySink()) {
        // The sink's reason ends up in WriteFailed and in the text FailureText builds.
        transfer.WriteError = transfer.Sink->errorString();
        return false;
    }
    if (continuation.BodyStarts)
        continuation.BodyStarts(transfer.Validators, transfer.Continued);
    return true;
}

// A return below the byte count handed in makes libcurl abort the transfer with a write error, so
// each 0 here ends the request and its flag tells FailureText why.
size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<TTransfer*>(user);
    const qint64 bytes = qint64(size * count);
    transfer->Touch();
    // Error answers set this flag and stop at their first body byte, so nothing of them reaches
    // the sink.
    if (transfer->StatusCode >= 400) {
        transfer->RefusedErrorBody = true;
        return 0;
    }
    if (!transfer->BodyStarted && !StartBody(*transfer))
        return 0;
    // The limit covers the bytes held too: with MaxBytes 5000, Base 1000 and Written 3500, a
    // 600-byte chunk makes 5100 and stops the transfer with nothing of it written.
    if (transfer->MaxBytes >= 0 &&
        transfer->Base + transfer->Written + bytes > transfer->MaxBytes) {
        transfer->TooLong = true;
        return 0;
    }
    if (transfer->Sink->write(data, bytes) != bytes) {
        transfer->WriteError = transfer->Sink->errorString();
        return 0;
    }
    transfer->Written += bytes;
    return size_t(bytes);
}

// Called once the connection stands and the request is about to go out: from here on the
// receive time-out applies, the connect time-out before.
int OnConnected(void* user, char*, char*, int, int)
{
    auto* transfer = static_cast<TTransfer*>(user);
    transfer->Receiving = true;
    transfer->Touch();
    return CURL_PREREQFUNC_OK;
}

// libcurl calls this often during the transfer; a non-zero return aborts it, which is how a stop
// request or a stall ends the request.
int OnProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<TTransfer*>(user);
    if (transfer->Alone) {
        ReportDownloadProgress(qint64(received), qint64(total));
        // The transfer blocks the window's thread: its close action must still get through.
        ProcessMessagesThrottled(OneSecond);
    }
    if (transfer->Stop && transfer->Stop()) {
        transfer->Stopped = true;
        return 1;
    }
    // LastActivity moves on with each header or body chunk; with ReceiveTimeout 30 s, a request
    // whose last chunk came 31 s ago is marked Stalled and aborted.
    if (transfer->Receiving && TClock::now() - transfer->LastActivity > transfer->ReceiveTimeout) {
        transfer->Stalled = true;
        return 1;
    }
    return 0;
}

QString StatusLineText(const TTransfer& transfer)
{
    QByteArray line = transfer.StatusLine;
    // Fewer than two spaces means no reason phrase: "HTTP/2 404" has one, "HTTP/1.1 404 Not Found"
    // has three.
    if (line.count(' ') < 2) {
        const QByteArray reason = ReasonPhrase(transfer.StatusCode);
        if (!reason.isEmpty())
            line += ' ' + reason;
    }
    return QString::fromLatin1(line);
}

bool IsSecureUrl(const QString& url)
{
    return url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

bool IsCertificateError(CURLcode code)
{
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR ||
           code == CURLE_SSL_INVALIDCERTSTATUS || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH;
}

// The first bundle named by the options or the environment that is not the system's own
// (many machines point CURL_CA_BUNDLE or SSL_CERT_FILE at it, which adds nothing).
QByteArray ExtraTrustBundle(const TDownloadOptions& options)
{
    const QByteArray systemBundle = curl_version_info(CURLVERSION_NOW)->cainfo;
    // Order sets precedence: the option, then CURL_CA_BUNDLE, then SSL_CERT_FILE; an empty option
    // and a CURL_CA_BUNDLE equal to the system bundle fall through to SSL_CERT_FILE.
    for (const QByteArray& bundle :
         {options.CaBundle.toLocal8Bit(), qgetenv("CURL_CA_BUNDLE"), qgetenv("SSL_CERT_FILE")}) {
        if (!bundle.isEmpty() && bundle != systemBundle)
            return bundle;
    }
    return {};
}

} // namespace

// Holds one borrowed easy handle for the client's lifetime and gives it back to the pool on
// destruction; ErrorBuffer is registered with the handle so libcurl writes failure details into
// it.
struct THttpClient::TCurl
{
    CURL* Handle = Shared().Borrow();
    std::array<char, CURL_ERROR_SIZE> ErrorBuffer{};

    ~TCurl() { Shared().GiveBack(Handle); }

    template <typename T> void Set(CURLoption option, T value)
    {
        curl_easy_setopt(Handle, option, value);
    }

    void Prepare(const QByteArray& url, const QByteArray& userAgent, TTransfer& transfer);
    void SetRequest(const QByteArray& url, const QByteArray& userAgent,
                    const TDownloadOptions& options);
    void SetCallbacks(TTransfer& transfer);
    void SetTrust(const TDownloadOptions& options);
    void SetContinuation(const THttpContinuation& continuation, curl_slist*& headers);
    QString FailureText(CURLcode code, const TTransfer& transfer) const;
    // libcurl's own words for the failure.
    QString CurlText(CURLcode code) const;
};

void THttpClient::TCurl::Prepare(const QByteArray& url, const QByteArray& userAgent,
                                 TTransfer& transfer)
{
    // The handle keeps options from this client's previous request, and the buffer its message, so
    // both are cleared before anything is set.
    curl_easy_reset(Handle);
    ErrorBuffer.fill('\0');
    const TDownloadOptions options = DownloadOptions();
    transfer.ReceiveTimeout = std::chrono::seconds(options.ReceiveTimeoutSeconds);
    SetRequest(url, userAgent, options);
    SetCallbacks(transfer);
    SetTrust(options);
}

void THttpClient::TCurl::SetRequest(const QByteArray& url, const QByteArray& userAgent,
                                    const TDownloadOptions& options)
{
    Set(CURLOPT_URL, url.constData());
    Set(CURLOPT_USERAGENT, userAgent.constData());
    Set(CURLOPT_SHARE, Shared().Handle());
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_ERRORBUFFER, ErrorBuffer.data());
    Set(CURLOPT_PROTOCOLS_STR, "http,https");
    Set(CURLOPT_FOLLOWLOCATION, 1L);
    Set(CURLOPT_MAXREDIRS, 10L);
    Set(CURLOPT_REDIR_PROTOCOLS_STR, url.toLower().startsWith("https:") ? "https" : "http,https");
    // HTTP/2 where the server offers it, so that many transfers share one connection; its
    // status line has no reason phrase, which ReasonPhrase supplies.
    Set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    Set(CURLOPT_PIPEWAIT, 1L);
    Set(CURLOPT_CONNECTTIMEOUT, long(options.ConnectTimeoutSeconds));
    // A transfer below LowSpeedBytesPerSecond for LowSpeedSeconds fails with
    // CURLE_OPERATION_TIMEDOUT, which FailureText tells from a connect time-out by the error
    // message.
    Set(CURLOPT_LOW_SPEED_LIMIT, long(options.LowSpeedBytesPerSecond));
    Set(CURLOPT_LOW_SPEED_TIME, long(options.LowSpeedSeconds));
}

void THttpClient::TCurl::SetCallbacks(TTransfer& transfer)
{
    Set(CURLOPT_HEADERFUNCTION, &OnHeader);
    Set(CURLOPT_HEADERDATA, &transfer);
    Set(CURLOPT_WRITEFUNCTION, &OnBody);
    Set(CURLOPT_WRITEDATA, &transfer);
    Set(CURLOPT_PREREQFUNCTION, &OnConnected);
    Set(CURLOPT_PREREQDATA, &transfer);
    Set(CURLOPT_NOPROGRESS, 0L);
    Set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
    Set(CURLOPT_XFERINFODATA, &transfer);
}

void THttpClient::TCurl::SetTrust(const TDownloadOptions& options)
{
    const QByteArray bundle = ExtraTrustBundle(options);
    if (!bundle.isEmpty()) {
        // The bundle comes on top of the system store, which stays reachable by its folder.
        Set(CURLOPT_CAINFO, bundle.constData());
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (info->capath)
            Set(CURLOPT_CAPATH, info->capath);
    }
    if (!options.RevocationList.isEmpty())
        Set(CURLOPT_CRLFILE, options.RevocationList.toLocal8Bit().constData());
}

void THttpClient::TCurl::SetContinuation(const THttpContinuation& continuation,
                                         curl_slist*& headers)
{
    if (continuation.From <= 0)
        return;
    // The open-ended range "1000-" asks for everything from offset 1000; libcurl copies string
    // options, so the temporary QByteArray may go after the call.
    Set(CURLOPT_RANGE, QByteArray::number(continuation.From).append('-').constData());
    if (!continuation.IfRange.isEmpty()) {
        // libcurl reads the header list during the transfer rather than when it is set, so the
        // list lives in TPending and is freed with it.
        headers = curl_slist_append(headers, ("If-Range: " + continuation.IfRange).constData());
        Set(CURLOPT_HTTPHEADER, headers);
    }
}

// Checks run from the most specific cause down: refused range, error status, size limit, stop,
// stall, cut body, slow-transfer floor, write failure, and last libcurl's own message.
QString THttpClient::TCurl::FailureText(CURLcode code, const TTransfer& transfer) const
{
    if (transfer.RangeRefused)
        return QStringLiteral("the server answered another range than bytes=%1-")
            .arg(transfer.Continuation.From);
    if (transfer.RefusedErrorBody || (code == CURLE_OK && transfer.StatusCode >= 400))
        return StatusLineText(transfer);
    if (transfer.TooLong)
        return QStringLiteral("answer longer than %1 bytes").arg(transfer.MaxBytes);
    if (transfer.Stopped)
        return _("trasferimento interrotto su richiesta");
    if (transfer.Stalled)
        return QStringLiteral("%1: no data received for %2 seconds")
            .arg(QString::fromLatin1(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)))
            .arg(transfer.ReceiveTimeout.count());
    if (code == CURLE_PARTIAL_FILE)
        return SafeFormat(_("connessione chiusa prima della fine (%s)"), {CurlText(code)});
    // libcurl's own floor of progress; its connect time-out has the same code.
    if (code == CURLE_OPERATION_TIMEDOUT &&
        QByteArrayView(ErrorBuffer.data()).startsWith("Operation too slow")) {
        const TDownloadOptions options = DownloadOptions();
        return SafeFormat(_("trasferimento troppo lento: meno di %s byte al secondo per %s "
                            "secondi"),
                          {QString::number(options.LowSpeedBytesPerSecond),
                           QString::number(options.LowSpeedSeconds)});
    }
    if (!transfer.WriteError.isEmpty())
        return QString::fromLatin1(curl_easy_strerror(code)) + QStringLiteral(": ") +
               transfer.WriteError;
    return CurlText(code);
}

QString THttpClient::TCurl::CurlText(CURLcode code) const
{
    // Cleared in Prepare, the buffer holds libcurl's detailed message for this request when it
    // wrote one; otherwise the generic text for the code is used.
    if (ErrorBuffer[0] != '\0')
        return QString::fromLocal8Bit(ErrorBuffer.data());
    return QString::fromLatin1(curl_easy_strerror(code));
}

struct THttpClient::TPending
{
    TTransfer Transfer;
    QString Url;
    curl_slist* Headers = nullptr;

    TPending() = default;
    TPending(const TPending&) = delete;
    TPending& operator=(const TPending&) = delete;
    ~TPending() { curl_slist_free_all(Headers); }
};

QByteArray THttpValidators::IfRange() const
{
    // For example a weak ETag W/"v1" gives the Last-Modified date instead, a strong ETag "v1" is
    // used as is, and with neither the result is empty.
    return ETag.isEmpty() || ETag.startsWith("W/") ? LastModified : ETag;
}

THttpClient::THttpClient() : FCurl(std::make_unique<TCurl>()), FUserAgent("Palvorex") {}

THttpClient::~THttpClient() = default;

THttpResult THttpClient::Get(const QString& url, QIODevice& sink, qint64 maxBytes,
                             const TTransferStop& stop)
{
    Begin(url, sink, maxBytes, stop);
    return Perform();
}

void THttpClient::Drop()
{
    FPending.reset();
}

THttpResult THttpClient::Perform()
{
    return End(curl_easy_perform(FCurl->Handle));
}

void THttpClient::Begin(const QString& url, QIODevice& sink, qint64 maxBytes,
                        const TTransferStop& stop, const THttpContinuation& continuation)
{
    // A new TPending replaces any earlier one, so a client carries a single request at a time.
    FPending = std::make_unique<TPending>();
    FPending->Url = url;
    TTransfer& transfer = FPending->Transfer;
    transfer.Sink = &sink;
    transfer.MaxBytes = maxBytes;
    transfer.Stop = stop;
    transfer.Alone = FAlone;
    transfer.Continuation = continuation;
    // Prepare resets the handle, so the range and If-Range header must be set after it.
    FCurl->Prepare(url.toUtf8(), FUserAgent, transfer);
    FCurl->SetContinuation(continuation, FPending->Headers);
}

void* THttpClient::Handle() const
{
    return FCurl->Handle;
}

// Must follow Begin, since it reads FPending, which it discards before returning.
THttpResult THttpClient::End(int curlCode)
{
    const auto code = CURLcode(curlCode);
    TTransfer& transfer = FPending->Transfer;
    THttpResult result;
    result.Ok = code == CURLE_OK && transfer.StatusCode < 400;
    // An empty body starts too: a whole one must still empty what the sink held.
    if (result.Ok && !transfer.BodyStarted)
        result.Ok = StartBody(transfer);
    result.BytesWritten = transfer.Written;
    result.TooLong = transfer.TooLong;
    result.WriteFailed = !transfer.WriteError.isEmpty();
    result.StatusCode = transfer.StatusCode;
    result.Continued = transfer.Continued;
    // 416 counts as a refused range only when a continuation was asked for; without one it stays a
    // plain error status.
    result.RangeRefused =
        transfer.RangeRefused || (transfer.StatusCode == 416 && transfer.Continuation.From > 0);
    if (!result.Ok) {
        result.ErrorText = FCurl->FailureText(code, transfer);
        // A 2xx status at failure means the body had begun, so the address and certificate worked.
        result.CutInBody = transfer.StatusCode >= 200 && transfer.StatusCode < 300;
    }
    // Only https requests update FCertFailures, so a plain request leaves the last secure result;
    // a secure failure that is not a certificate error sets it to 0.
    if (IsSecureUrl(FPending->Url)) {
        long verifyResult = 0;
        curl_easy_getinfo(FCurl->Handle, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        FCertFailures = IsCertificateError(code) ? CertFailuresOf(verifyResult, result.ErrorText,
                                                                  code == CURLE_SSL_CONNECT_ERROR)
                                                 : 0;
    }
    FPending.reset();
    return result;
}
