/*
 * Runs an httplib HTTP or HTTPS server on a loopback port in its own thread. Each GET is answered
 * either with a scripted TTestAnswer registered for its exact path or with a file from the served
 * folder. One mutex guards the answers, the folder, the request logs and the concurrency counters,
 * so tests may change answers and read logs while requests run. A single condition variable wakes
 * request threads that wait for concurrency, stalls or trickles. Stop sets Stopped and notifies
 * it, so none of those waits outlasts the server.
 */
#include "support/TestUpdateServer.h"

#include <QFile>

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

struct TTestUpdateServer::TImpl
{
    // Held through the base type, so the same TImpl drives either a plain server or an SSLServer.
    std::unique_ptr<httplib::Server> Server;
    bool Secure = false;
    int Port = -1;
    std::thread Thread;
    mutable std::mutex Lock;
    // Also notified on every request arrival, not only on Stop.
    std::condition_variable Stopping;
    bool Stopped = false;
    QString Folder;
    std::map<std::string, TTestAnswer> Answers;
    // One "path User-Agent" line per request, added as the request arrives.
    QStringList Requests;
    // Added only after a request has been answered, with its status.
    QList<TTestRequest> Details;
    QList<int> ClientPorts;
    // Handling counts the requests currently inside WaitForConcurrentRequests, MostHandling is the
    // highest count seen, and HoldUntil is the count requests wait for; 0 holds nothing.
    int Handling = 0;
    int MostHandling = 0;
    int HoldUntil = 0;

    void WaitForConcurrentRequests();

    void Start();
    void Stop();
    void Handle(const httplib::Request& request, httplib::Response& response);
    void Answer(TTestAnswer answer, const httplib::Request& request, TTestRequest& told,
                httplib::Response& response);
    static void ChooseRange(TTestAnswer& answer, const httplib::Request& request,
                            httplib::Response& response);
    void Repeat(const TTestAnswer& answer, httplib::Response& response);
    void TrickleOut(const TTestAnswer& answer, httplib::Response& response);
    void ServeFile(const std::string& path, httplib::Response& response);
    bool Stall(int seconds) { return Pause(std::chrono::seconds(seconds)); }
    bool Pause(std::chrono::milliseconds pause);
    bool IsStopping()
    {
        std::lock_guard guard(Lock);
        return Stopped;
    }
};

void TTestUpdateServer::TImpl::Start()
{
    // A failing ASSERT returns from Start alone, and the constructor still finishes.
    ASSERT_TRUE(Server->is_valid());
    // Idle keep-alive connections are kept for only one second.
    Server->set_keep_alive_timeout(1);
    // ".*" sends every GET path to Handle.
    Server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Handle(request, response);
    });
    // Binding happens before the thread starts, so Port is known when the constructor returns.
    Port = Server->bind_to_any_port("127.0.0.1");
    ASSERT_GT(Port, 0);
    Thread = std::thread([this] { Server->listen_after_bind(); });
    // Waits up to 5 s (500 looks of 10 ms) for the listener thread to run.
    for (int i = 0; i < 500 && !Server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(Server->is_running());
}

void TTestUpdateServer::TImpl::Stop()
{
    {
        std::lock_guard guard(Lock);
        // Stopped is set under the lock, so any waiter whose predicate checks it after the notify
        // sees true.
        Stopped = true;
    }
    Stopping.notify_all();
    Server->stop();
    // Joining the listener thread makes sure no handler runs after TImpl is gone.
    if (Thread.joinable())
        Thread.join();
}

void TTestUpdateServer::TImpl::Handle(const httplib::Request& request, httplib::Response& response)
{
    // The library would serve ranges by itself, If-Range or not: the answer chooses instead.
    const_cast<httplib::Request&>(request).ranges.clear();
    TTestAnswer answer;
    bool chosen = false;
    // Records the path, Range and If-Range exactly as received, before any answer changes
    // anything.
    TTestRequest told{QString::fromStdString(request.path),
                      QByteArray::fromStdString(request.get_header_value("Range")),
                      QByteArray::fromStdString(request.get_header_value("If-Range"))};
    {
        std::lock_guard guard(Lock);
        Requests << QString::fromStdString(request.path + ' ' +
                                           request.get_header_value("User-Agent"));
        ClientPorts << request.remote_port;
        // The answer is copied under the lock, so a SetAnswer during this request only affects
        // later requests.
        const auto found = Answers.find(request.path);
        chosen = found != Answers.end();
        if (chosen)
            answer = found->second;
    }
    WaitForConcurrentRequests();
    // OnRequest runs on the server thread without Lock held, so it may call back into the server,
    // for example SetAnswer.
    if (chosen && answer.OnRequest)
        answer.OnRequest();
    if (chosen)
        Answer(answer, request, told, response);
    else
        ServeFile(request.path, response);
    // The status is taken after answering; a 206 or 416 chosen by ChooseRange shows here.
    told.Status = response.status;
    std::lock_guard guard(Lock);
    Details << told;
}

void TTestUpdateServer::TImpl::ChooseRange(TTestAnswer& answer, const httplib::Request& request,
                                           httplib::Response& response)
{
    const QByteArray range = QByteArray::fromStdString(request.get_header_value("Range"));
    const QByteArray ifRange = QByteArray::fromStdString(request.get_header_value("If-Range"));
    // Only an open-ended "bytes=N-" range is served; "bytes=0-99" or several ranges get the whole
    // body with the answer's own status.
    if (!answer.HonourRanges || !range.startsWith("bytes=") || !range.endsWith('-'))
        return;
    // A non-empty If-Range must equal the ETag or Last-Modified text exactly; otherwise the whole
    // body is sent.
    if (!ifRange.isEmpty() && ifRange != answer.ETag && ifRange != answer.LastModified)
        return;
    const qint64 size = answer.Body.size();
    // With "bytes=4-" and a 10-byte body, from is 4, giving a 206 with bytes 4 to 9 and "bytes
    // 4-9/10". A non-numeric start reads as 0.
    const qint64 from = range.mid(6).chopped(1).toLongLong();
    if (from >= size) {
        // Replaces the whole answer, so the cut, stall and other settings no longer apply; ETag
        // and Last-Modified are already set.
        answer = TTestAnswer::Page(QByteArray(), 416);
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    answer.Status = 206;
    answer.Body = answer.Body.mid(from);
    response.set_header("Content-Range", "bytes " + std::to_string(from) + '-' +
                                             std::to_string(size - 1) + '/' + std::to_string(size));
}

void TTestUpdateServer::TImpl::WaitForConcurrentRequests()
{
    std::unique_lock guard(Lock);
    // Each arrival raises the peak and wakes the earlier waiters, so they re-check. With HoldUntil
    // 3, the first two requests wait until the third arrives. Because MostHandling never falls,
    // later requests pass straight through; waiting ends after 20 s or on Stop.
    MostHandling = std::max(MostHandling, ++Handling);
    Stopping.notify_all();
    Stopping.wait_for(guard, std::chrono::seconds(20),
                      [this] { return Stopped || MostHandling >= HoldUntil; });
    --Handling;
}

void TTestUpdateServer::TImpl::Answer(TTestAnswer answer, const httplib::Request& request,
                                      TTestRequest& told, httplib::Response& response)
{
    // These headers are set before ChooseRange, so a 416 answer still carries them.
    if (!answer.ETag.isEmpty())
        response.set_header("ETag", answer.ETag.toStdString());
    if (!answer.LastModified.isEmpty())
        response.set_header("Last-Modified", answer.LastModified.toStdString());
    ChooseRange(answer, request, response);
    // The cut applies after any range: with a 100-byte body and CutAfter 40, Content-Length says
    // 100 but only 40 bytes go out.
    if (answer.CutAfter >= 0 && answer.CutAfter < answer.Body.size()) {
        answer.DeclaredLength = answer.Body.size();
        answer.Body = answer.Body.left(answer.CutAfter);
    }
    // The bytes meant to go out; RepeatUpTo takes precedence over the body size.
    told.BodyBytes = answer.RepeatUpTo > 0 ? answer.RepeatUpTo : answer.Body.size();
    response.status = answer.Status;
    if (!answer.Location.isEmpty())
        response.set_header("Location", answer.Location.toStdString());
    // Repeat and TrickleOut ignore DeclaredLength and StallSeconds.
    if (answer.RepeatUpTo > 0)
        return Repeat(answer, response);
    if (answer.TrickleMilliseconds > 0)
        return TrickleOut(answer, response);
    const std::string body = answer.Body.toStdString();
    // A plain body only when neither a declared length nor a stall is asked for.
    if (answer.DeclaredLength < 0 && answer.StallSeconds == 0) {
        response.set_content(body, "application/octet-stream");
        return;
    }
    const size_t length = answer.DeclaredLength < 0 ? body.size() : size_t(answer.DeclaredLength);
    const int stall = answer.StallSeconds;
    response.set_content_provider(
        length, "application/octet-stream",
        [this, body, stall](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset >= body.size())
                return false; // more was promised than there is: drop the connection
            // With a 10-byte body and a 3-second stall, the first call writes 5 bytes and waits;
            // the next call comes at offset 5 and writes the rest. If Stop comes during the wait,
            // the provider returns false and the connection ends.
            if (stall > 0 && offset == 0) {
                sink.write(body.data(), body.size() / 2);
                return Stall(stall);
            }
            sink.write(body.data() + offset, body.size() - offset);
            return true;
        });
}

void TTestUpdateServer::TImpl::Repeat(const TTestAnswer& answer, httplib::Response& response)
{
    const std::string piece = answer.Body.toStdString();
    const size_t upTo = size_t(answer.RepeatUpTo);
    response.set_chunked_content_provider(
        "application/octet-stream", [this, piece, upTo](size_t offset, httplib::DataSink& sink) {
            // Chunks are whole pieces with the last one trimmed: a 4-byte piece with upTo 10 gives
            // 4, 4 and 2 bytes. Stopping ends the stream cleanly.
            if (offset >= upTo || IsStopping()) {
                sink.done();
                return true;
            }
            return sink.write(piece.data(), std::min(piece.size(), upTo - offset));
        });
}

void TTestUpdateServer::TImpl::TrickleOut(const TTestAnswer& answer, httplib::Response& response)
{
    const std::string body = answer.Body.toStdString();
    const std::chrono::milliseconds pause(answer.TrickleMilliseconds);
    response.set_content_provider(
        body.size(), "application/octet-stream",
        [this, body, pause](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset >= body.size())
                return false;
            // One byte per call, with a pause after each; false when the write fails or the server
            // is stopping.
            return sink.write(body.data() + offset, 1) && Pause(pause);
        });
}

bool TTestUpdateServer::TImpl::Pause(std::chrono::milliseconds pause)
{
    std::unique_lock guard(Lock);
    // Waits for the whole pause unless Stopped turns true; other notifications only make it check
    // again.
    Stopping.wait_for(guard, pause, [this] { return Stopped; });
    // False means the server is stopping, which makes the calling provider end the response.
    return !Stopped;
}

void TTestUpdateServer::TImpl::ServeFile(const std::string& path, httplib::Response& response)
{
    QString folder;
    {
        std::lock_guard guard(Lock);
        folder = Folder;
    }
    const QString name = QString::fromStdString(path);
    QFile file(folder + name);
    // With no folder set, every unscripted path gets 404, and so does any path containing "..".
    // The request path begins with "/", so it joins onto the folder directly.
    if (folder.isEmpty() || name.contains(QLatin1String("..")) || !file.open(QIODevice::ReadOnly)) {
        response.status = 404;
        response.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
        return;
    }
    // The whole file is read into memory and sent in one response.
    response.set_content(file.readAll().toStdString(), "application/octet-stream");
}

TTestUpdateServer::TTestUpdateServer() : FImpl(std::make_unique<TImpl>())
{
    FImpl->Server = std::make_unique<httplib::Server>();
    FImpl->Start();
}

TTestUpdateServer::TTestUpdateServer(const QString& certFile, const QString& keyFile)
    : FImpl(std::make_unique<TImpl>())
{
    // The certificate and key are loaded here; Start's is_valid check fails if they could not be.
    FImpl->Server = std::make_unique<httplib::SSLServer>(certFile.toLocal8Bit().constData(),
                                                         keyFile.toLocal8Bit().constData());
    FImpl->Secure = true;
    FImpl->Start();
}

TTestUpdateServer::~TTestUpdateServer()
{
    // Stop joins the listener thread before TImpl is destroyed.
    FImpl->Stop();
}

int TTestUpdateServer::Port() const
{
    return FImpl->Port;
}

QString TTestUpdateServer::BaseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(FImpl->Secure ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(FImpl->Port);
}

void TTestUpdateServer::ServeFolder(const QString& folder)
{
    std::lock_guard guard(FImpl->Lock);
    FImpl->Folder = folder;
}

void TTestUpdateServer::SetAnswer(const QString& path, const TTestAnswer& answer)
{
    std::lock_guard guard(FImpl->Lock);
    // Replaces any earlier answer for the same path; it applies to requests that arrive
    // afterwards.
    FImpl->Answers[path.toStdString()] = answer;
}

QStringList TTestUpdateServer::Requests() const
{
    std::lock_guard guard(FImpl->Lock);
    return FImpl->Requests;
}

QList<TTestRequest> TTestUpdateServer::RequestsFor(const QString& path) const
{
    std::lock_guard guard(FImpl->Lock);
    QList<TTestRequest> found;
    // Only requests whose handlers have finished are in Details.
    for (const TTestRequest& request : FImpl->Details) {
        if (request.Path == path)
            found << request;
    }
    return found;
}

QList<int> TTestUpdateServer::ClientPorts() const
{
    std::lock_guard guard(FImpl->Lock);
    return FImpl->ClientPorts;
}

void TTestUpdateServer::HoldRequestsUntilConcurrent(int count)
{
    std::lock_guard guard(FImpl->Lock);
    // A count of 0 or 1 holds nothing, because the first request alone brings MostHandling to 1.
    FImpl->HoldUntil = count;
}

int TTestUpdateServer::MostConcurrentRequests() const
{
    std::lock_guard guard(FImpl->Lock);
    // The peak since construction; it is never reset.
    return FImpl->MostHandling;
}
