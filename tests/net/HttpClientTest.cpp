/*
 * Tests THttpClient::Get, which streams a response body into a QIODevice and returns an
 * THttpResult with Ok, ErrorText and BytesWritten. After each call, CertFailures on the same
 * client holds the certificate reason. The cases cover refused certificates, trust bundles taken
 * from the environment, revocation lists, error statuses, redirects, allowed schemes and timeouts.
 * Every fetch uses a fresh client and a fresh buffer.
 */
#include "net/HttpClient.h"

#include "NetTestSupport.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/TestSilentServer.h"
#include "support/TestUpdateServer.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

struct TFetch
{
    THttpResult Result;
    QByteArray Body;
    QString CertName;
};

// The failure name must be read from the same client after Get, since it describes that client's
// last request.
TFetch Fetch(const QString& url)
{
    THttpClient client;
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    TFetch fetch;
    fetch.Result = client.Get(url, sink);
    fetch.Body = sink.data();
    fetch.CertName = CertFailureName(client.CertFailures());
    return fetch;
}

class HttpClientTest : public ::testing::Test
{
protected:
    TTestFolder Folder;
    TTestPki Pki{Folder.Path()};
    TScopedDownloadOptions Options;
    TScopedDirectLoopback Direct;
};

TEST_F(HttpClientTest, NamesTheReasonForEveryKindOfRefusedCertificate)
{
    // The four values choose the CA file and any revocation list that each case configures.
    enum TTrust
    {
        Trusted,
        Refused,
        WithRevocationList,
        WithForeignRevocationList
    };
    const struct
    {
        TCertKind Kind;
        TTrust Trust;
        const char* Name;
    } cases[] = {
        {TCertKind::SelfSigned, Trusted, "InvalidCA "},
        {TCertKind::UnknownAuthority, Trusted, "InvalidCA "},
        {TCertKind::Expired, Trusted, "CertDateInvalid "},
        {TCertKind::OtherHost, Trusted, "CertCNInvalid "},
        {TCertKind::WrongUsage, Trusted, "CertWrongUsage "},
        {TCertKind::Unreadable, Trusted, "InvalidCert "},
        {TCertKind::Revoked, WithRevocationList, "CertRevoked "},
        {TCertKind::Good, WithForeignRevocationList, "CertRevFailed "},
        {TCertKind::Good, Refused, "CertNotAccepted "},
    };
    // Each case builds quick options, adjusts the trust and installs them for this iteration only.
    // A refused certificate fails before any HTTP request, so the body is empty and the server
    // logs nothing. A revocation list from another authority gives a revocation failure rather
    // than a revoked verdict.
    for (const auto& c : cases) {
        TDownloadOptions options = TScopedDownloadOptions::Quick();
        options.CaBundle = c.Trust == Refused ? Pki.RefusingCaFile() : Pki.CaFile();
        if (c.Trust == WithRevocationList)
            options.RevocationList = Pki.RevocationList();
        if (c.Trust == WithForeignRevocationList)
            options.RevocationList = Pki.ForeignRevocationList();
        TScopedDownloadOptions scoped(options);
        const TServerCert cert = Pki.Issue(c.Kind);
        TTestUpdateServer server(cert.CertFile, cert.KeyFile);
        server.SetAnswer(QStringLiteral("/a"), TTestAnswer::Page("body"));

        const TFetch fetch = Fetch(server.BaseUrl() + QStringLiteral("/a"));
        EXPECT_FALSE(fetch.Result.Ok) << c.Name;
        EXPECT_EQ(fetch.CertName, QString::fromLatin1(c.Name))
            << fetch.Result.ErrorText.toStdString();
        EXPECT_TRUE(fetch.Body.isEmpty()) << c.Name;
        EXPECT_TRUE(server.Requests().isEmpty()) << c.Name;
    }
}

TEST_F(HttpClientTest, TrustsTheBundleNamedByTheEnvironment)
{
    const TServerCert cert = Pki.Issue(TCertKind::Good);
    TTestUpdateServer server(cert.CertFile, cert.KeyFile);
    server.SetAnswer(QStringLiteral("/a"), TTestAnswer::Page("secure body"));
    const QString url = server.BaseUrl() + QStringLiteral("/a");

    // Either variable makes the test authority trusted. Once both scopes have ended the fetch
    // fails with InvalidCA, so the bundle is looked up for each client rather than kept.
    for (const char* variable : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) {
        TScopedEnvironment bundle(variable, Pki.CaFile().toLocal8Bit());
        const TFetch fetch = Fetch(url);
        EXPECT_TRUE(fetch.Result.Ok) << variable << ' ' << fetch.Result.ErrorText.toStdString();
        EXPECT_EQ(fetch.Body, "secure body");
        EXPECT_EQ(fetch.CertName, QString());
    }
    EXPECT_EQ(Fetch(url).CertName, QStringLiteral("InvalidCA "));
}

// Revocation is checked only when a list is configured, so a revoked certificate passes without
// one.
TEST_F(HttpClientTest, RevokedCertificatePassesWithoutARevocationList)
{
    TScopedEnvironment bundle("CURL_CA_BUNDLE", Pki.CaFile().toLocal8Bit());
    const TServerCert cert = Pki.Issue(TCertKind::Revoked);
    TTestUpdateServer server(cert.CertFile, cert.KeyFile);
    server.SetAnswer(QStringLiteral("/a"), TTestAnswer::Page("body"));
    EXPECT_TRUE(Fetch(server.BaseUrl() + QStringLiteral("/a")).Result.Ok);
}

TEST_F(HttpClientTest, PlainServerOnASecureAddressIsAChannelError)
{
    // This plain server has no answers set, and the handshake fails before any request.
    TTestUpdateServer server;
    const TFetch fetch = Fetch(QStringLiteral("https://127.0.0.1:%1/a").arg(server.Port()));
    EXPECT_FALSE(fetch.Result.Ok);
    EXPECT_EQ(fetch.CertName, QStringLiteral("SecurityChannelError "));
}

// ErrorText is the bare status line. The trailing space seen in DownloadFile messages is not part
// of it. Nothing of the error page is written.
TEST_F(HttpClientTest, ErrorAnswersCarryTheirStatusLineAndAreNotWritten)
{
    TTestUpdateServer server;
    const struct
    {
        int Status;
        const char* Line;
    } cases[] = {
        {404, "HTTP/1.1 404 Not Found"},
        {400, "HTTP/1.1 400 Bad Request"},
        {500, "HTTP/1.1 500 Internal Server Error"},
        {503, "HTTP/1.1 503 Service Unavailable"},
    };
    for (const auto& c : cases) {
        const QString path = QStringLiteral("/e%1").arg(c.Status);
        server.SetAnswer(path, TTestAnswer::Page("an error page of the server", c.Status));
        const TFetch fetch = Fetch(server.BaseUrl() + path);
        EXPECT_FALSE(fetch.Result.Ok);
        EXPECT_EQ(fetch.Result.ErrorText, QString::fromLatin1(c.Line));
        EXPECT_TRUE(fetch.Body.isEmpty()) << c.Line;
        EXPECT_EQ(fetch.Result.BytesWritten, 0);
    }
}

TEST_F(HttpClientTest, SendsTheUserAgentAndStreamsTheBody)
{
    TTestUpdateServer server;
    // The pattern i*7%251 covers the byte values 0 to 250, zero bytes included, so any text
    // handling would corrupt the body.
    QByteArray body(300 * 1024, '\0');
    for (int i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 % 251);
    server.SetAnswer(QStringLiteral("/big"), TTestAnswer::Page(body));
    const TFetch fetch = Fetch(server.BaseUrl() + QStringLiteral("/big"));
    ASSERT_TRUE(fetch.Result.Ok) << fetch.Result.ErrorText.toStdString();
    EXPECT_EQ(fetch.Body, body);
    EXPECT_EQ(fetch.Result.BytesWritten, body.size());
    EXPECT_EQ(server.Requests(), QStringList{QStringLiteral("/big Palvorex")});
}

// Redirects within a scheme are followed. A secure address redirecting to plain fails, and the
// plain server's request list is unchanged, so it was never contacted.
TEST_F(HttpClientTest, FollowsRedirectsButNeverFromSecureToPlain)
{
    TScopedEnvironment bundle("CURL_CA_BUNDLE", Pki.CaFile().toLocal8Bit());
    const TServerCert cert = Pki.Issue(TCertKind::Good);
    TTestUpdateServer secure(cert.CertFile, cert.KeyFile);
    TTestUpdateServer plain;
    plain.SetAnswer(QStringLiteral("/target"), TTestAnswer::Page("plain target"));
    plain.SetAnswer(QStringLiteral("/hop"),
                    TTestAnswer::Redirect(plain.BaseUrl() + QStringLiteral("/target"), 302));
    secure.SetAnswer(QStringLiteral("/target"), TTestAnswer::Page("secure target"));
    secure.SetAnswer(QStringLiteral("/hop"),
                     TTestAnswer::Redirect(secure.BaseUrl() + QStringLiteral("/target"), 301));
    secure.SetAnswer(QStringLiteral("/down"),
                     TTestAnswer::Redirect(plain.BaseUrl() + QStringLiteral("/target"), 302));

    EXPECT_EQ(Fetch(plain.BaseUrl() + QStringLiteral("/hop")).Body, "plain target");
    EXPECT_EQ(Fetch(secure.BaseUrl() + QStringLiteral("/hop")).Body, "secure target");
    const QStringList plainRequests = plain.Requests();
    const TFetch down = Fetch(secure.BaseUrl() + QStringLiteral("/down"));
    EXPECT_FALSE(down.Result.Ok);
    EXPECT_TRUE(down.Body.isEmpty());
    EXPECT_EQ(plain.Requests(), plainRequests);
}

TEST_F(HttpClientTest, StopsAfterTenRedirects)
{
    TTestUpdateServer server;
    // The loop makes r0 to r11 each redirect to the next, and r12 is the page. From r2 there are
    // 10 hops, which succeed; from r1 there are 11, which fail with an error mentioning redirects.
    for (int i = 0; i < 12; ++i) {
        const QString next = server.BaseUrl() + QStringLiteral("/r%1").arg(i + 1);
        server.SetAnswer(QStringLiteral("/r%1").arg(i), TTestAnswer::Redirect(next));
    }
    server.SetAnswer(QStringLiteral("/r12"), TTestAnswer::Page("end"));
    EXPECT_EQ(Fetch(server.BaseUrl() + QStringLiteral("/r2")).Body, "end");
    const TFetch tooMany = Fetch(server.BaseUrl() + QStringLiteral("/r1"));
    EXPECT_FALSE(tooMany.Result.Ok);
    EXPECT_TRUE(tooMany.Result.ErrorText.contains(QLatin1String("redirect"), Qt::CaseInsensitive))
        << tooMany.Result.ErrorText.toStdString();
}

// The cut body sends 500 of the 1000 bytes it announces, and the error text speaks of bytes
// remaining. The stalled one runs into the no-data timeout, whose text under the quick options
// names 1 second.
TEST_F(HttpClientTest, BodyCutShortOrStalledFails)
{
    TTestUpdateServer server;
    server.SetAnswer(QStringLiteral("/short"), TTestAnswer::CutShort(QByteArray(500, 'x'), 1000));
    server.SetAnswer(QStringLiteral("/slow"), TTestAnswer::Stalled(QByteArray(2000, 'y'), 5));
    const TFetch cut = Fetch(server.BaseUrl() + QStringLiteral("/short"));
    EXPECT_FALSE(cut.Result.Ok);
    EXPECT_TRUE(cut.Result.ErrorText.contains(QLatin1String("remaining")))
        << cut.Result.ErrorText.toStdString();
    const TFetch stalled = Fetch(server.BaseUrl() + QStringLiteral("/slow"));
    EXPECT_FALSE(stalled.Result.Ok);
    EXPECT_EQ(stalled.Result.ErrorText,
              QStringLiteral("Timeout was reached: no data received for 1 seconds"));
}

// A file address, an ftp address and a redirect to a file address all fail with no body, so only
// http and https are fetched, after redirects too.
TEST_F(HttpClientTest, OnlyHttpAndHttpsAreFetched)
{
    const QString local = Folder.WriteFile(QStringLiteral("secret.txt"), "local secret");
    TTestUpdateServer server;
    server.SetAnswer(QStringLiteral("/hop"),
                     TTestAnswer::Redirect(QStringLiteral("file://") + local));
    for (const QString& url : {QStringLiteral("file://") + local,
                               QStringLiteral("ftp://127.0.0.1:%1/a").arg(server.Port()),
                               server.BaseUrl() + QStringLiteral("/hop")}) {
        const TFetch fetch = Fetch(url);
        EXPECT_FALSE(fetch.Result.Ok) << url.toStdString();
        EXPECT_TRUE(fetch.Body.isEmpty()) << url.toStdString();
    }
}

// The silent server accepts connections but never sends anything. A plain request hits the no-data
// timeout. An https request stalls in the handshake, which only the connect timeout of 1 second
// limits.
TEST_F(HttpClientTest, SilentServerRunsIntoTheTimeouts)
{
    TDownloadOptions options = TScopedDownloadOptions::Quick();
    options.ConnectTimeoutSeconds = 1;
    TScopedDownloadOptions scoped(options);
    TTestSilentServer silent;
    // Plain: the connection stands, the answer never comes.
    const TFetch plain = Fetch(QStringLiteral("http://127.0.0.1:%1/a").arg(silent.Port()));
    EXPECT_FALSE(plain.Result.Ok);
    EXPECT_EQ(plain.Result.ErrorText,
              QStringLiteral("Timeout was reached: no data received for 1 seconds"));
    // Secure: the handshake never ends, which the connect time-out covers.
    const TFetch secure = Fetch(QStringLiteral("https://127.0.0.1:%1/a").arg(silent.Port()));
    EXPECT_FALSE(secure.Result.Ok);
    EXPECT_TRUE(secure.Result.ErrorText.contains(QLatin1String("time"), Qt::CaseInsensitive))
        << secure.Result.ErrorText.toStdString();
}

} // namespace
