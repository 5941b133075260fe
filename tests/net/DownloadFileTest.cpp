/*
 * Exercises DownloadFile end to end against local test servers, checking its status, its message,
 * the file left at the target and the requests the server saw. The tests expect these statuses: 0
 * for success, -1 for a missing file or for nothing attempted, -2 when offline, -3 for other
 * errors and -4 when the new file vanishes. After the request starts, most failures leave no file,
 * not even the old one. Secure addresses fall back to plain HTTP in some cases and report the
 * certificate reason from the secure attempt. TDownloadDetails adds a byte limit, resuming of held
 * bytes and keeping of cut bodies.
 */
#include "net/DownloadFile.h"

#include "NetTestSupport.h"
#include "base/BusyCursor.h"
#include "support/ScopedMount.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/TestUpdateServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The defaults differ from any real result, so a test can see that DownloadFile wrote both
// outputs.
struct TOutcome
{
    int Status = 99;
    QString Message = QStringLiteral("untouched");
};

// Uses the form without TDownloadDetails.
TOutcome Download(const QString& url, const QString& target, bool trace = false)
{
    TOutcome outcome;
    DownloadFile(url, target, outcome.Status, outcome.Message, trace);
    return outcome;
}

// This is the message expected with status -1, naming the address in quotes.
QString NotFound(const QString& url)
{
    return QStringLiteral("File non trovato \"%1\"").arg(url);
}

// Members are built in declaration order. Target is initialised from Folder, so Folder must stay
// declared above it. Connected starts online, so each test that goes offline does so with its own
// scoped object.
class DownloadFileTest : public ::testing::Test
{
protected:
    TTestFolder Folder;
    TScopedDownloadOptions Options;
    TScopedDirectLoopback Direct;
    TScopedConnected Connected{true};
    TTestUpdateServer Plain;
    QString Target = Folder.FilePath(QStringLiteral("out.bin"));

    // The path must begin with a slash, since it is appended directly to the server's base
    // address.
    QString PlainUrl(const char* path) const { return Plain.BaseUrl() + QLatin1String(path); }
};

TEST_F(DownloadFileTest, EmptyAddressOrTargetAttemptsNothing)
{
    // Offline: were the connection asked, the answer would be -2.
    TScopedConnected offline(false);
    const QString url = PlainUrl("/a");
    // Each of the three empty combinations is checked with the same expectation, so the empty
    // check comes before the connection check.
    for (const auto& [address, target] : {std::pair{QString(), Target}, std::pair{url, QString()},
                                          std::pair{QString(), QString()}}) {
        const TOutcome outcome = Download(address, target);
        EXPECT_EQ(outcome.Status, -1);
        EXPECT_EQ(outcome.Message, QString());
    }
    EXPECT_TRUE(Plain.Requests().isEmpty());
}

// The connection is checked before anything touches the target, so the old contents survive.
TEST_F(DownloadFileTest, WithoutConnectionLeavesTheOldFileAlone)
{
    Folder.WriteFile(QStringLiteral("out.bin"), "old contents");
    TScopedConnected offline(false);
    const TOutcome outcome = Download(PlainUrl("/a"), Target);
    EXPECT_EQ(outcome.Status, -2);
    EXPECT_EQ(outcome.Message, QStringLiteral("Non c'è connessione a internet"));
    EXPECT_EQ(ReadFile(Target), "old contents");
    EXPECT_TRUE(Plain.Requests().isEmpty());
}

// The target folder is checked before any request, and a missing folder is reported rather than
// created.
TEST_F(DownloadFileTest, MissingTargetFolderIsNotCreated)
{
    const QString folder = Folder.FilePath(QStringLiteral("missing"));
    const TOutcome outcome = Download(PlainUrl("/a"), folder + QStringLiteral("/out.bin"));
    EXPECT_EQ(outcome.Status, -3);
    EXPECT_TRUE(outcome.Message.contains(QLatin1String("non esiste")))
        << outcome.Message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(Plain.Requests().isEmpty());
}

// The older file is longer than the new body, so reading back exactly "new" shows the file was
// replaced rather than overwritten in place. Each request is logged as the path followed by the
// agent name the server recorded.
TEST_F(DownloadFileTest, StoresTheBodyAndNamesTheTarget)
{
    Folder.WriteFile(QStringLiteral("out.bin"), "an older and longer copy of the file");
    Plain.SetAnswer(QStringLiteral("/a"), TTestAnswer::Page("new"));
    const TOutcome outcome = Download(PlainUrl("/a"), Target);
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(outcome.Message, QStringLiteral("Eseguito download ") + Target);
    EXPECT_EQ(ReadFile(Target), "new");
    EXPECT_EQ(Plain.Requests(), QStringList{QStringLiteral("/a Palvorex")});
}

// The %NAME% in the target is replaced from the environment, and the success message names the
// expanded path.
TEST_F(DownloadFileTest, TargetPathMacrosAreExpandedFirst)
{
    TScopedEnvironment folder("COVASTRO_NET_TEST_FOLDER", Folder.Path().toLocal8Bit());
    Folder.WriteFile(QStringLiteral("out.bin"), "old");
    Plain.SetAnswer(QStringLiteral("/a"), TTestAnswer::Page("new"));
    const TOutcome outcome =
        Download(PlainUrl("/a"), QStringLiteral("%COVASTRO_NET_TEST_FOLDER%/out.bin"));
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(outcome.Message, QStringLiteral("Eseguito download ") + Target);
    EXPECT_EQ(ReadFile(Target), "new");
}

// A 512 KiB body cannot fit on a 64 KiB mount. The write error gives -3, and the partial file is
// removed.
TEST_F(DownloadFileTest, FullDiskLeavesNoPartialFile)
{
    TScopedMount disk(QStringLiteral("size=64k"));
    if (!disk.Mounted())
        GTEST_SKIP() << "no right to mount a small tmpfs";
    Plain.SetAnswer(QStringLiteral("/big"), TTestAnswer::Page(QByteArray(512 * 1024, 'z')));
    const QString target = disk.Path() + QStringLiteral("/out.bin");
    const TOutcome outcome = Download(PlainUrl("/big"), target);
    EXPECT_EQ(outcome.Status, -3);
    EXPECT_TRUE(outcome.Message.startsWith(QLatin1String("Errore durante download. ")))
        << outcome.Message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
}

// OnRequest runs while the server handles the request, so the file is gone before DownloadFile
// checks it. This gives -4 with its own message rather than the error prefix.
TEST_F(DownloadFileTest, FileRemovedDuringTheTransferIsNotDownloaded)
{
    // Another program removes the new file while the body is still arriving.
    TTestAnswer answer = TTestAnswer::Page("body");
    answer.OnRequest = [target = Target] { QFile::remove(target); };
    Plain.SetAnswer(QStringLiteral("/a"), answer);
    const TOutcome outcome = Download(PlainUrl("/a"), Target);
    EXPECT_EQ(outcome.Status, -4);
    EXPECT_EQ(outcome.Message, QStringLiteral("File non scaricato"));
}

// Zero bytes still count as success and leave an empty file.
TEST_F(DownloadFileTest, EmptyBodyIsASuccess)
{
    Plain.SetAnswer(QStringLiteral("/empty"), TTestAnswer::Page({}));
    const TOutcome outcome = Download(PlainUrl("/empty"), Target);
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(QFileInfo(Target).size(), 0);
}

// A 404 gives -1 with the not-found message. Other error codes give -3 with the status line and a
// trailing space. The old file is removed every time, and exactly three requests, one per case,
// show none of them was repeated.
TEST_F(DownloadFileTest, ErrorAnswersLeaveNoFileAndArePlainHttpNotRetried)
{
    const struct
    {
        int Status;
        int Expected;
        const char* Text;
    } cases[] = {
        {404, -1, nullptr},
        {500, -3, "Errore durante download. HTTP/1.1 500 Internal Server Error "},
        {403, -3, "Errore durante download. HTTP/1.1 403 Forbidden "},
    };
    for (const auto& c : cases) {
        Folder.WriteFile(QStringLiteral("out.bin"), "old contents");
        const QString path = QStringLiteral("/e%1").arg(c.Status);
        Plain.SetAnswer(path, TTestAnswer::Page("<html>error page</html>", c.Status));
        const QString url = Plain.BaseUrl() + path;
        const TOutcome outcome = Download(url, Target);
        EXPECT_EQ(outcome.Status, c.Expected);
        EXPECT_EQ(outcome.Message, c.Text ? QString::fromLatin1(c.Text) : NotFound(url));
        EXPECT_FALSE(QFileInfo::exists(Target)) << c.Status;
    }
    EXPECT_EQ(Plain.Requests().size(), 3);
}

// A small body that mentions 404 not found in any letter case, in UTF-16 too, is reported as
// missing but stays on disk. The UTF-16 page is 2 marker bytes plus 22 characters of 2 bytes, 46
// in all. The size decides: 5106 x bytes plus the 13-byte text make 5119 bytes and give -1, while
// 5120 bytes give 0. The 6000-byte page gives 0 even with the text at its start.
TEST_F(DownloadFileTest, SmallPageSayingNotFoundIsAMissingFileButStaysOnDisk)
{
    const QByteArray utf16Page =
        QByteArray("\xFF\xFE", 2) +
        QByteArray(reinterpret_cast<const char*>(u"<h1>404 NOT FOUND</h1>"), 44);
    const struct
    {
        QByteArray Body;
        int Expected;
    } cases[] = {
        {QByteArray("<html><title>404 nOt fOuNd</title>").leftJustified(100, ' '), -1},
        {utf16Page, -1},
        {QByteArray(5119 - 13, 'x') + "404 Not Found", -1},
        {QByteArray(5120 - 13, 'x') + "404 Not Found", 0},
        {QByteArray("<p>404 Not Found</p>").leftJustified(6000, ' '), 0},
    };
    for (const auto& c : cases) {
        Plain.SetAnswer(QStringLiteral("/page"), TTestAnswer::Page(c.Body));
        const QString url = PlainUrl("/page");
        const TOutcome outcome = Download(url, Target);
        EXPECT_EQ(outcome.Status, c.Expected) << c.Body.size();
        if (c.Expected == -1) {
            EXPECT_EQ(outcome.Message, NotFound(url));
        }
        EXPECT_EQ(ReadFile(Target), c.Body);
    }
}

TEST_F(DownloadFileTest, BrokenTransfersLeaveNoFile)
{
    // The cut answer sends 3000 of the 8000 bytes it announces, and the stalled one stops sending
    // partway.
    Plain.SetAnswer(QStringLiteral("/short"), TTestAnswer::CutShort(QByteArray(3000, 'x'), 8000));
    Plain.SetAnswer(QStringLiteral("/slow"), TTestAnswer::Stalled(QByteArray(8000, 'y'), 5));
    for (const char* path : {"/short", "/slow"}) {
        Folder.WriteFile(QStringLiteral("out.bin"), "old contents");
        const TOutcome outcome = Download(PlainUrl(path), Target);
        EXPECT_EQ(outcome.Status, -3) << path;
        EXPECT_TRUE(outcome.Message.startsWith(QLatin1String("Errore durante download. ")));
        // The trailing space is where a certificate failure name follows in the secure cases; here
        // none follows.
        EXPECT_TRUE(outcome.Message.endsWith(QLatin1Char(' '))) << outcome.Message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Target)) << path;
    }
}

// The target is an existing folder, so the file cannot be created. The https address points at the
// plain server, yet no request reaches it, so this failure is neither sent nor retried over plain
// HTTP. The folder's contents are untouched.
TEST_F(DownloadFileTest, TargetThatCannotBeCreatedIsNotRetried)
{
    const QString folderTarget = Folder.FilePath(QStringLiteral("sub"));
    QDir().mkpath(folderTarget);
    Folder.WriteFile(QStringLiteral("sub/keep.txt"), "kept");
    const TOutcome outcome =
        Download(QStringLiteral("https://127.0.0.1:%1/a").arg(Plain.Port()), folderTarget);
    EXPECT_EQ(outcome.Status, -3);
    EXPECT_TRUE(outcome.Message.startsWith(QLatin1String("Errore durante download. ")));
    EXPECT_EQ(ReadFile(folderTarget + QStringLiteral("/keep.txt")), "kept");
    EXPECT_TRUE(Plain.Requests().isEmpty());
}

// The trace shows the old file deleted before the attempt, then the size received, here 5 bytes.
TEST_F(DownloadFileTest, TracesEveryStepWhenAsked)
{
    Folder.WriteFile(QStringLiteral("out.bin"), "old");
    Plain.SetAnswer(QStringLiteral("/a"), TTestAnswer::Page("12345"));
    const QString url = PlainUrl("/a");
    TTraceCapture trace;
    Download(url, Target, true);
    const QStringList expected{
        QStringLiteral("Eliminato file che deve essere sovrascritto \"%1\"").arg(Target),
        QStringLiteral("> prova download \"%1\"").arg(url),
        QStringLiteral("> Ricevuto file \"%1\" da \"%2\"  size=5").arg(Target, url),
        QStringLiteral("Eseguito download %1").arg(Target),
    };
    EXPECT_EQ(trace.Lines(), expected);

    // With trace false, nothing is written to the trace at all.
    TTraceCapture quiet;
    Download(url, Target, false);
    EXPECT_TRUE(quiet.Lines().isEmpty());
}

// The second download fails on a missing folder before any request, yet it still shows the busy
// cursor and releases it. That gives two true,false pairs, and the busy count returns to where it
// was.
TEST_F(DownloadFileTest, BusyCursorShowsForTheTransferAndIsReleased)
{
    QList<bool> shown;
    SetBusyCursorHook([&shown](bool busy) { shown << busy; });
    Plain.SetAnswer(QStringLiteral("/a"), TTestAnswer::Page("x"));
    const int before = BusyCount();
    Download(PlainUrl("/a"), Target);
    Download(PlainUrl("/missing"), Folder.FilePath(QStringLiteral("no/such/out.bin")));
    SetBusyCursorHook({});
    EXPECT_EQ(BusyCount(), before);
    EXPECT_EQ(shown, (QList<bool>{true, false, true, false}));
}

// Secure addresses: the test authority is trusted unless a case says otherwise.
class SecureDownloadTest : public DownloadFileTest
{
protected:
    // Pki is built inside the base class's folder, which already exists because base members are
    // built first.
    TTestPki Pki{Folder.Path()};
    // Pointing CURL_CA_BUNDLE at the test authority lets certificates it issues verify.
    TScopedEnvironment Trust{"CURL_CA_BUNDLE", Pki.CaFile().toLocal8Bit()};
};

TEST_F(SecureDownloadTest, FailedSecureRequestIsRetriedOverPlainHttp)
{
    // A plain server behind an https address: the handshake fails, the retry succeeds.
    Plain.SetAnswer(QStringLiteral("/a"), TTestAnswer::Page("plain body"));
    // The mixed-case scheme is still recognised as secure. The retry replaces only the scheme's
    // last letter and keeps the rest of the spelling, as the traced "hTTp" address shows. The
    // failed handshake never reaches the request log, so only the plain request is recorded.
    const QString url = QStringLiteral("hTTpS://127.0.0.1:%1/a").arg(Plain.Port());
    TTraceCapture trace;
    const TOutcome outcome = Download(url, Target, true);
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(outcome.Message, QStringLiteral("Eseguito download ") + Target);
    EXPECT_EQ(ReadFile(Target), "plain body");
    EXPECT_EQ(Plain.Requests(), QStringList{QStringLiteral("/a Palvorex")});
    EXPECT_TRUE(trace.Contains(QStringLiteral("SecurityChannelError ")));
    EXPECT_TRUE(trace.Contains(
        QStringLiteral("> ritenta download \"hTTp://127.0.0.1:%1/a\"").arg(Plain.Port())));
}

TEST_F(SecureDownloadTest, RetryOutcomeIsTheResultAndNamesTheCertificateFailure)
{
    const struct
    {
        TCertKind Kind;
        const char* Name;
    } cases[] = {
        {TCertKind::SelfSigned, "InvalidCA "},
        {TCertKind::Expired, "CertDateInvalid "},
        {TCertKind::OtherHost, "CertCNInvalid "},
    };
    for (const auto& c : cases) {
        // Each case starts its own secure server on a certificate of that kind. The plain retry
        // goes to the same port, where a TLS server cannot answer plain HTTP, so the retry also
        // fails. The final message comes from the retry, ends with the certificate name from the
        // secure attempt and shows that no request was ever served.
        const TServerCert cert = Pki.Issue(c.Kind);
        TTestUpdateServer secure(cert.CertFile, cert.KeyFile);
        secure.SetAnswer(QStringLiteral("/a"), TTestAnswer::Page("never served"));
        TTraceCapture trace;
        const TOutcome outcome = Download(secure.BaseUrl() + QStringLiteral("/a"), Target, true);
        EXPECT_EQ(outcome.Status, -3);
        EXPECT_TRUE(outcome.Message.startsWith(QLatin1String("Errore durante download. ")));
        EXPECT_TRUE(outcome.Message.endsWith(QLatin1Char(' ') + QLatin1String(c.Name)))
            << outcome.Message.toStdString();
        EXPECT_FALSE(outcome.Message.contains(QLatin1String("SSL certificate problem")))
            << "the first attempt's message is discarded";
        EXPECT_TRUE(trace.Contains(QStringLiteral("> ritenta download \"http://")));
        EXPECT_FALSE(QFileInfo::exists(Target));
        EXPECT_TRUE(secure.Requests().isEmpty());
    }
}

// The error is final, and one request per path shows neither was repeated.
TEST_F(SecureDownloadTest, ABodyCutOrStalledOnItsWayIsNotRetriedOverPlainHttp)
{
    // The certificate was good and the body had begun: plain HTTP would mend nothing.
    const TServerCert cert = Pki.Issue(TCertKind::Good);
    TTestUpdateServer secure(cert.CertFile, cert.KeyFile);
    secure.SetAnswer(QStringLiteral("/cut"), TTestAnswer::CutShort(QByteArray(3000, 'x'), 8000));
    secure.SetAnswer(QStringLiteral("/stalled"), TTestAnswer::Stalled(QByteArray(8000, 'y'), 5));
    for (const char* path : {"/cut", "/stalled"}) {
        TTraceCapture trace;
        const TOutcome outcome = Download(secure.BaseUrl() + QLatin1String(path), Target, true);
        EXPECT_EQ(outcome.Status, -3) << path;
        EXPECT_TRUE(outcome.Message.startsWith(QStringLiteral("Errore durante download. ")))
            << outcome.Message.toStdString();
        EXPECT_FALSE(trace.Contains(QStringLiteral("ritenta"))) << path;
        EXPECT_FALSE(QFileInfo::exists(Target));
    }
    EXPECT_EQ(secure.Requests().size(), 2);
}

// A 404 over https is final. The second download then works on the same server, so the earlier
// miss left the client usable.
TEST_F(SecureDownloadTest, NotFoundOverHttpsIsNotRetried)
{
    const TServerCert cert = Pki.Issue(TCertKind::Good);
    TTestUpdateServer secure(cert.CertFile, cert.KeyFile);
    secure.SetAnswer(QStringLiteral("/ok"), TTestAnswer::Page("secure body"));
    const QString missing = secure.BaseUrl() + QStringLiteral("/missing");
    TTraceCapture trace;
    const TOutcome outcome = Download(missing, Target, true);
    EXPECT_EQ(outcome.Status, -1);
    EXPECT_EQ(outcome.Message, NotFound(missing));
    EXPECT_FALSE(trace.Contains(QStringLiteral("ritenta")));

    EXPECT_EQ(Download(secure.BaseUrl() + QStringLiteral("/ok"), Target).Status, 0);
    EXPECT_EQ(ReadFile(Target), "secure body");
    EXPECT_EQ(secure.Requests().size(), 2);
}

// All three requests come from one client port, so the connection lives on between separate
// DownloadFile calls.
TEST_F(SecureDownloadTest, KeepsTheConnectionBetweenCalls)
{
    const TServerCert cert = Pki.Issue(TCertKind::Good);
    TTestUpdateServer secure(cert.CertFile, cert.KeyFile);
    for (const char* path : {"/a", "/b", "/c"})
        secure.SetAnswer(QLatin1String(path), TTestAnswer::Page(path));
    for (const char* path : {"/a", "/b", "/c"}) {
        const TOutcome outcome = Download(secure.BaseUrl() + QLatin1String(path), Target);
        ASSERT_EQ(outcome.Status, 0) << outcome.Message.toStdString();
        EXPECT_EQ(ReadFile(Target), path);
    }
    const QList<int> ports = secure.ClientPorts();
    ASSERT_EQ(ports.size(), 3);
    EXPECT_EQ(ports.count(ports.first()), 3);
}

// The host cannot be resolved, so the success shows the proxy named by http_proxy carried the
// request.
TEST_F(DownloadFileTest, HonoursTheProxyOfTheEnvironment)
{
    // The plain test server stands in for the proxy: it receives the full address.
    Plain.SetAnswer(QStringLiteral("http://update.example.invalid/clienti/a"),
                    TTestAnswer::Page("through the proxy"));
    TScopedEnvironment proxy("http_proxy", Plain.BaseUrl().toLatin1());
    const TOutcome outcome =
        Download(QStringLiteral("http://update.example.invalid/clienti/a"), Target);
    EXPECT_EQ(outcome.Status, 0) << outcome.Message.toStdString();
    EXPECT_EQ(ReadFile(Target), "through the proxy");
}

// Unlike 404, a 503 over https is retried over plain HTTP. That retry reaches the TLS port and
// fails, so the result is -3 and the 503 status line appears only in the trace.
TEST_F(SecureDownloadTest, ServerErrorOverHttpsIsRetried)
{
    const TServerCert cert = Pki.Issue(TCertKind::Good);
    TTestUpdateServer secure(cert.CertFile, cert.KeyFile);
    secure.SetAnswer(QStringLiteral("/a"), TTestAnswer::Page("busy", 503));
    TTraceCapture trace;
    const TOutcome outcome = Download(secure.BaseUrl() + QStringLiteral("/a"), Target, true);
    EXPECT_EQ(outcome.Status, -3);
    EXPECT_TRUE(trace.Contains(
        QStringLiteral("Errore durante download. HTTP/1.1 503 Service Unavailable ")));
    EXPECT_TRUE(trace.Contains(QStringLiteral("> ritenta download \"http://")));
    EXPECT_FALSE(QFileInfo::exists(Target));
}

TEST_F(SecureDownloadTest, ALimitStopsTheBodyAndTheDetailsTellHowItCame)
{
    const TServerCert cert = Pki.Issue(TCertKind::Good);
    TTestUpdateServer secure(cert.CertFile, cert.KeyFile);
    const QByteArray body(100, 'b');
    for (TTestUpdateServer* server : {&Plain, &secure})
        server->SetAnswer(QStringLiteral("/a"), TTestAnswer::Page(body));
    // This https address points at the plain server, so the handshake fails and the plain retry
    // does the transfer.
    const QString retried = QStringLiteral("https://127.0.0.1:%1/a").arg(Plain.Port());
    const struct
    {
        const char* Case;
        QString Url;
        qint64 MaxBytes;
        int Status;
        bool TooLong;
        bool ViaPlainHttp;
    } cases[] = {
        {"exactly the limit", PlainUrl("/a"), 100, 0, false, false},
        {"one byte over", PlainUrl("/a"), 99, -3, true, false},
        {"no limit, through the plain retry", retried, -1, 0, false, true},
        {"over the limit through the plain retry", retried, 10, -3, true, false},
        // A secure answer that is too long is final: no plain retry hides the reason.
        {"over the limit over https", secure.BaseUrl() + QStringLiteral("/a"), 99, -3, true, false},
    };
    for (const auto& c : cases) {
        TTraceCapture trace;
        TDownloadDetails details;
        details.MaxBytes = c.MaxBytes;
        int status = 99;
        QString message;
        DownloadFile(c.Url, Target, status, message, true, details);
        EXPECT_EQ(status, c.Status) << c.Case << ": " << message.toStdString();
        EXPECT_EQ(details.TooLong, c.TooLong) << c.Case;
        EXPECT_EQ(details.ViaPlainHttp, c.ViaPlainHttp) << c.Case;
        // ReadFile reports a missing file as "<missing>", so every failure here leaves no file.
        EXPECT_EQ(ReadFile(Target), c.Status == 0 ? body : QByteArray("<missing>")) << c.Case;
        // After the plain retry the message still names the secure attempt's failure.
        if (c.TooLong) {
            EXPECT_TRUE(message.startsWith(
                QStringLiteral("Errore durante download. la risposta supera i %1 byte attesi ")
                    .arg(c.MaxBytes)))
                << c.Case << ": " << message.toStdString();
        }
        // Only the retried address shows a retry in the trace, so a too-long secure answer is
        // never repeated over plain HTTP.
        EXPECT_EQ(trace.Contains(QStringLiteral("> ritenta download")), c.Url == retried) << c.Case;
    }
}

} // namespace

// Bytes held from an earlier download are continued over the same secure address, or dropped
// for the whole body whenever the server's answer does not continue them exactly.
TEST_F(SecureDownloadTest, HeldBytesAreContinuedOnlyWhenTheServerContinuesThem)
{
    const TServerCert cert = Pki.Issue(TCertKind::Good);
    TTestUpdateServer secure(cert.CertFile, cert.KeyFile);
    // The body is 4000 bytes of repeated digits, so the held bytes and the rest can be told apart.
    const QByteArray body = QByteArray("0123456789").repeated(400);
    TTestAnswer ignoring = TTestAnswer::Page(body);
    ignoring.ETag = "\"e1\"";
    const struct
    {
        const char* Case;
        TTestAnswer Answer;
        QByteArray Held;
        qint64 ResumeFrom;
        QList<QByteArray> Ranges; // asked, request by request
        bool Continued;
    } cases[] = {
        {"continued",
         TTestAnswer::Ranged(body, "\"e1\""),
         body.left(1500),
         1500,
         {"bytes=1500-"},
         true},
        {"ranges ignored", ignoring, body.left(1500), 1500, {"bytes=1500-"}, false},
        {"changed since",
         TTestAnswer::Ranged(body, "\"e2\""),
         QByteArray(1500, 'o'),
         1500,
         {"bytes=1500-"},
         false},
        {"range past the end",
         TTestAnswer::Ranged(body, "\"e1\""),
         body + "more",
         body.size() + 4,
         {"bytes=" + QByteArray::number(body.size() + 4) + '-', ""},
         false},
        {"fewer bytes than said",
         TTestAnswer::Ranged(body, "\"e1\""),
         body.left(1400),
         1500,
         {""},
         false},
    };
    // The number gives each case its own path, so RequestsFor counts only that case's requests.
    int number = 0;
    for (const auto& c : cases) {
        const QString path = QStringLiteral("/c%1").arg(++number);
        secure.SetAnswer(path, c.Answer);
        WriteFile(Target, c.Held);
        TDownloadDetails details;
        details.ResumeFrom = c.ResumeFrom;
        // If-Range is always the first tag, so the server's answer decides whether the held bytes
        // are continued.
        details.ResumeIfRange = "\"e1\"";
        int status = 99;
        QString message;
        DownloadFile(secure.BaseUrl() + path, Target, status, message, false, details);
        EXPECT_EQ(status, 0) << c.Case << ": " << message.toStdString();
        EXPECT_EQ(ReadFile(Target), body) << c.Case;
        EXPECT_EQ(details.Continued, c.Continued) << c.Case;
        QList<QByteArray> ranges;
        for (const TTestRequest& request : secure.RequestsFor(path))
            ranges << request.Range;
        EXPECT_EQ(ranges, c.Ranges) << c.Case;
    }
    // Resuming never falls back to plain HTTP.
    EXPECT_TRUE(Plain.Requests().isEmpty());
}

TEST_F(SecureDownloadTest, ACutBodyIsKeptOnlyWithAValidatorToContinueItBy)
{
    const TServerCert cert = Pki.Issue(TCertKind::Good);
    TTestUpdateServer secure(cert.CertFile, cert.KeyFile);
    // The body is cut after 2500 of its 6000 bytes.
    const QByteArray body(6000, 'k');
    const QByteArray date = "Wed, 21 Oct 2015 07:28:00 GMT";
    TTestAnswer tagged = TTestAnswer::Ranged(body, "\"e1\"");
    TTestAnswer weakTagAndDate = TTestAnswer::Ranged(body, "W/\"e1\"");
    weakTagAndDate.LastModified = date;
    const struct
    {
        const char* Case;
        TTestAnswer Answer;
        QByteArray IfRange; // empty: nothing identifies the body, which is not kept
    } cases[] = {
        {"strong tag", tagged, "\"e1\""},
        {"weak tag and date", weakTagAndDate, date},
        {"no validator", TTestAnswer::Page(body), ""},
    };
    // Each case is taken by value, so CutAfter can be set on its copy of the answer.
    for (auto c : cases) {
        c.Answer.CutAfter = 2500;
        secure.SetAnswer(QStringLiteral("/cut"), c.Answer);
        TDownloadDetails details;
        details.KeepCutBody = true;
        QList<QByteArray> told;
        // The callback records the If-Range value offered for a later resume. A strong tag is
        // offered as it is, a weak tag falls back to the Last-Modified date, and with neither the
        // value is empty. The second parameter is not used here.
        details.BodyStarts = [&told](const QByteArray& ifRange, bool) { told << ifRange; };
        int status = 99;
        QString message;
        DownloadFile(secure.BaseUrl() + QStringLiteral("/cut"), Target, status, message, false,
                     details);
        EXPECT_EQ(status, -3) << c.Case;
        EXPECT_EQ(told, QList<QByteArray>{c.IfRange}) << c.Case;
        EXPECT_EQ(details.CutBodyKept, !c.IfRange.isEmpty()) << c.Case;
        // With a validator, the 2500 bytes received stay at the target. Without one, the file is
        // removed.
        EXPECT_EQ(ReadFile(Target), c.IfRange.isEmpty() ? QByteArray("<missing>") : body.left(2500))
            << c.Case;
    }
    EXPECT_TRUE(Plain.Requests().isEmpty()) << "a cut is never asked for again over plain HTTP";
}

TEST_F(DownloadFileTest, TheLimitCountsTheBytesHeld)
{
    // 600 held and 900 more: each part is within 1000 bytes, the file is not.
    const QByteArray published(1500, 'p');
    // The server honours the range, so 900 bytes follow the 600 held, and 1500 in total exceed the
    // 1000 limit.
    Plain.SetAnswer(QStringLiteral("/a"), TTestAnswer::Ranged(published, "\"e1\""));
    WriteFile(Target, published.left(600));
    TDownloadDetails details;
    details.MaxBytes = 1000;
    details.ResumeFrom = 600;
    details.ResumeIfRange = "\"e1\"";
    details.KeepCutBody = true;
    int status = 99;
    QString message;
    DownloadFile(PlainUrl("/a"), Target, status, message, false, details);
    EXPECT_EQ(status, -3) << message.toStdString();
    EXPECT_TRUE(details.TooLong);
    // KeepCutBody does not apply here: exceeding the limit removes the file, held bytes included.
    EXPECT_FALSE(QFileInfo::exists(Target)) << "what went past the limit is not kept";
}
