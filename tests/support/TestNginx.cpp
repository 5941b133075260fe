/*
 * Starts nginx in the foreground as a child QProcess, with a configuration written into the work
 * folder, serving root over TLS on a loopback port. It then waits until that port accepts TCP
 * connections. Start tries up to three ports; each try rewrites nginx.conf, and a failed try
 * collects nginx's output and error log as the reason. PickFreePort and AcceptsConnections are
 * plain socket helpers that other fixtures use too.
 */
#include "support/TestNginx.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// The port and address are stored in network byte order, as the socket calls expect.
sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

const char* ConfigTemplate = R"(daemon off;
master_process off;
worker_processes 1;
pid %1/nginx.pid;
error_log %1/error.log warn;
events { worker_connections 256; }
http {
    access_log off;
    client_body_temp_path %1/tmp/body;
    proxy_temp_path %1/tmp/proxy;
    fastcgi_temp_path %1/tmp/fastcgi;
    uwsgi_temp_path %1/tmp/uwsgi;
    scgi_temp_path %1/tmp/scgi;
    default_type application/octet-stream;
    sendfile on;
    keepalive_requests 100000;
    server {
        listen 127.0.0.1:%2 ssl;
        ssl_certificate %3;
        ssl_certificate_key %4;
        root %5;
    }
}
)";

} // namespace

int PickFreePort()
{
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel choose; getsockname reads the choice back. The answer is -1 if bind
    // or getsockname fails. Because the socket is closed before returning, the port is only known
    // to have been free at that moment.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof(address);
    int port = -1;
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(sock);
    return port;
}

bool AcceptsConnections(int port)
{
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    const bool accepted =
        connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(sock);
    return accepted;
}

QString TTestNginx::Program()
{
    // Searched only in these sbin folders, where nginx usually lives outside an ordinary PATH.
    return QStandardPaths::findExecutable(
        QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                  QStringLiteral("/usr/local/nginx/sbin")});
}

TTestNginx::TTestNginx(const QString& workFolder, const QString& root, const QString& certFile,
                       const QString& keyFile)
    : FWork(workFolder), FRoot(root), FCert(certFile), FKey(keyFile)
{
}

TTestNginx::~TTestNginx()
{
    // There is nothing to stop if nginx never started or has already exited.
    if (FProcess.state() == QProcess::NotRunning)
        return;
    // SIGTERM first; if nginx has not exited after 5 s, SIGKILL.
    FProcess.terminate();
    if (!FProcess.waitForFinished(5000)) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

QString TTestNginx::BaseUrl() const
{
    // Before a successful Start, FPort is -1, so the URL ends in ":-1".
    return QStringLiteral("https://127.0.0.1:%1").arg(FPort);
}

bool TTestNginx::Start(QString& error)
{
    // The configuration's temporary paths all lie under tmp, so that folder must exist before
    // nginx starts.
    QDir().mkpath(FWork + QStringLiteral("/tmp"));
    // Another process may take the port between the pick and nginx's bind: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (StartOn(PickFreePort(), error))
            return true;
    }
    return false;
}

bool TTestNginx::StartOn(int port, QString& error)
{
    // The configuration is rewritten on every attempt so that it names that attempt's port.
    const QString config = WriteConfig(port);
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    // -p gives the prefix, and -e sends even errors from before the configuration is read into the
    // work folder's log.
    FProcess.start(Program(), {QStringLiteral("-p"), FWork + QLatin1Char('/'), QStringLiteral("-e"),
                               FWork + QStringLiteral("/error.log"), QStringLiteral("-c"), config});
    // Up to 400 looks 25 ms apart, about 10 s; the loop breaks as soon as nginx exits.
    for (int i = 0; i < 400; ++i) {
        // waitForFinished(0) lets QProcess notice an exit even without a running event loop.
        if (FProcess.state() == QProcess::NotRunning || FProcess.waitForFinished(0))
            break;
        if (AcceptsConnections(port)) {
            FPort = port;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Kills an nginx that is still running but never accepted, so the next attempt starts a fresh
    // process.
    FProcess.kill();
    FProcess.waitForFinished(5000);
    QFile log(FWork + QStringLiteral("/error.log"));
    log.open(QIODevice::ReadOnly);
    // The error text is nginx's merged stdout and stderr followed by its error log; a log that
    // cannot be opened adds nothing.
    error = QString::fromLocal8Bit(FProcess.readAll() + log.readAll());
    return false;
}

// The template fills %1 with the work folder, %2 with the port, %3 with the certificate, %4 with
// the key and %5 with the root.
QString TTestNginx::WriteConfig(int port) const
{
    const QString path = FWork + QStringLiteral("/nginx.conf");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QString::fromLatin1(ConfigTemplate)
                       .arg(FWork)
                       .arg(port)
                       .arg(FCert, FKey, FRoot)
                       .toLocal8Bit());
    }
    // The path is answered even when writing fails, so nginx's own complaint becomes the error.
    return path;
}
