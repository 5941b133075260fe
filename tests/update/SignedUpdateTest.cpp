/*
 * Checks that the client installs only files a signed publication vouches for. SetUp publishes
 * a.txt and sub/b.dll with a signature of serial 5 from the trusted key. Each parameter's Arrange
 * then changes one thing (the key setting, the signature, the manifest, the serial file beside
 * ServerDir, the clock or a served body) before LeggiSito reads the list. ArrangeRun may also
 * alter the grid before EseguiAggiornamento runs it. Each case ends refused by the read, refused
 * by the run, or with both files installed, and its message must be shown and logged.
 * UnsignedReadTest covers a client with no trusted keys.
 */
#include "config/ConfigParameters.h"
#include "net/Ed25519.h"
#include "net/SignedPublication.h"
#include "support/GzipBytes.h"
#include "support/TestCertificates.h"
#include "update/UpdateRow.h"
#include "update/WorkflowFixture.h"

#include "Publication.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <memory>
#include <optional>

namespace {

const TDateTime January = EncodeDateTime(2024, 1, 10, 9, 0, 0);
const TDateTime February = EncodeDateTime(2024, 2, 20, 16, 30, 0);
const QString BinPath = QStringLiteral("/clienti/cliente/bin/");

QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, '\0');
    // Fixed seed and the same step for every byte, so Library is the same 3000 bytes in every run;
    // 3000 is also the signed size quoted in the DecompressesPastSignedSize message.
    quint32 x = 12345;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return bytes;
}

// data as one gzip member of exactly size bytes: the header carries a comment as padding.
QByteArray GzipOfSize(const QByteArray& data, qint64 size)
{
    const QByteArray packed = GzipCompress(data);
    // Bytes still needed to reach size. When the plain compressed copy is already longer it cannot
    // be shrunk, so the empty result signals failure to callers, who assert on it.
    const qint64 padding = size - packed.size();
    if (padding <= 0)
        return padding == 0 ? packed : QByteArray();
    // FCOMMENT bit of the FLG byte at offset 3 of the gzip header: a zero-terminated comment
    // follows the fixed header, and decompressors skip it.
    constexpr char CommentFlag = 0x10;
    QByteArray header = packed.left(10);
    header[3] = char(header[3] | CommentFlag);
    // The comment is padding - 1 letters plus its terminating zero, exactly padding bytes. For
    // example, a packed copy of 40 bytes and a size of 50 give the 10-byte header, nine 'c', one
    // zero and the remaining 30 bytes: 50 in all.
    return header + QByteArray(padding - 1, 'c') + '\0' + packed.mid(10);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A missing file reads as "<missing>", which never equals a real file's contents, not even an
    // empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncates any older contents; the asserts make a failed open or a short write stop the
    // calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// One change per test case to the publication, the client or the server. Arrange applies each
// before the read; ArrangeRun handles RowNotSignedAtRun after it.
enum class TArrange
{
    SecureServer,
    PlainHttpRetry,
    SecondOfTwoKeys,
    NoSignatureFile,
    FlippedSignature,
    UnknownKey,
    MistypedKeySetting,
    ManifestEditedAfterSigning,
    ManifestGrownAfterSigning,
    SerialBelowAccepted,
    OlderThanAnAcceptedRead,
    SerialFileNotANumber,
    SerialFileUnreadable,
    ListLineNotSigned,
    Expired,
    BodyLongerThanSigned,
    DecompressesPastSignedSize,
    ContentChanged,
    RowNotSignedAtRun,
};

// Where a case ends: Installed after both files arrive, RefusedByRead when LeggiSito rejects the
// list and leaves the run disabled, and RefusedByRun when EseguiAggiornamento installs nothing.
enum class TOutcome
{
    Installed,
    RefusedByRead,
    RefusedByRun
};

struct TSignedCase
{
    const char* Name;
    TArrange Arrange;
    TOutcome Outcome;
    // Several messages stop mid-sentence, before text such as the server's port.
    const char* Message; // shown and logged
    // The serial the read records beside ServerDir when it accepts the list.
    const char* RecordedSerial = nullptr;
};

void PrintTo(const TSignedCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SignedUpdateTest : public TWorkflowTest, public ::testing::WithParamInterface<TSignedCase>
{
protected:
    // The vendor has a new a.txt and a new sub/b.dll, while the client has only an older a.txt, so
    // a complete run installs two files. Both private keys are written to files, but only the
    // first is trusted, and the list is signed with it at serial 5.
    void SetUp() override
    {
        VendorFile(QStringLiteral("a.txt"), "a nuovo", February);
        VendorFile(QStringLiteral("sub/b.dll"), Library, February);
        InstalledFile(QStringLiteral("a.txt"), "a vecchio", January);
        MakeBackupOfToday();
        KeyFile = Folder.WriteFile(QStringLiteral("keys/primo.key"), Key.PrivateKeyPem);
        SecondKeyFile = Folder.WriteFile(QStringLiteral("keys/secondo.key"), Second.PrivateKeyPem);
        TrustKeys(Base64(Key));
        PublishSigned(KeyFile, 5);
    }

    static QString Base64(const TEd25519KeyPair& key)
    {
        return QString::fromLatin1(key.PublicKey.toBase64());
    }
    void TrustKeys(const QString& setting)
    {
        Configure({QStringLiteral("ChiaviPubblicheAggiornamenti=") + setting});
    }
    QString Manifest() const { return PublicationFile(QStringLiteral("elencofile.txt")); }
    QString SignatureFile() const { return Manifest() + SignatureFileSuffix; }
    // ServerDir ends with a separator, which is dropped before the suffix: a ServerDir of
    // ".../server/" keeps its serial in ".../server.serie-firma".
    QString SerialFile() const { return ServerDir.chopped(1) + QStringLiteral(".serie-firma"); }

    // The vendor publishes a.txt without its MD5 digest: only the signature describes it.
    void RepublishWithoutDigestOfA()
    {
        QByteArray manifest = ReadAll(Manifest());
        // Start of a.txt's line, searched after a line end so the header line cannot match. The
        // removal below runs from that line's last tab up to its CR, dropping its last field.
        const qsizetype line = manifest.indexOf("\na.txt\t") + 1;
        const qsizetype lastTab = manifest.lastIndexOf('\t', manifest.indexOf('\r', line));
        manifest.remove(lastTab, manifest.indexOf('\r', line) - lastTab);
        WriteAll(Manifest(), manifest);
        TSignedPublication publication;
        ASSERT_EQ(ParseSignedPublication(ReadAll(SignatureFile()), publication), QString());
        // The manifest changed, so its size and SHA-256 in the signature are updated and the body
        // is signed again with the trusted key. The list still verifies; only a.txt's MD5 is gone.
        publication.ManifestSize = manifest.size();
        publication.ManifestSha256 =
            QCryptographicHash::hash(manifest, QCryptographicHash::Sha256).toHex();
        const QByteArray body = SignedPublicationBody(publication);
        WriteAll(SignatureFile(),
                 SignedPublicationText(body, SignEd25519(Key.PrivateKeyPem, body)));
    }
    // The vendor signs the same manifest again, leaving the file of that name out.
    void ResignWithout(const QString& name)
    {
        TSignedPublication publication;
        ASSERT_EQ(ParseSignedPublication(ReadAll(SignatureFile()), publication), QString());
        // Exactly one entry must go. The manifest is left as it is, so its line for that name
        // falls outside a validly signed body.
        const auto removed = publication.Files.removeIf(
            [&](const std::pair<QString, TSignedFile>& file) { return file.first == name; });
        ASSERT_EQ(removed, 1);
        const QByteArray body = SignedPublicationBody(publication);
        WriteAll(SignatureFile(),
                 SignedPublicationText(body, SignEd25519(Key.PrivateKeyPem, body)));
    }
    void FlipSignatureBit()
    {
        QByteArray text = ReadAll(SignatureFile());
        // The base64 signature runs from after the last "firma " (six characters) to the end of
        // the text. Flipping one bit of its first byte keeps the format valid but breaks the
        // signature.
        const qsizetype at = text.lastIndexOf("firma ") + 6;
        QByteArray signature = QByteArray::fromBase64(text.mid(at).trimmed());
        signature[0] = char(signature[0] ^ 1);
        WriteAll(SignatureFile(), text.left(at) + signature.toBase64() + '\n');
    }
    void ServeFile(const QString& name, const QByteArray& body)
    {
        // Overrides what the server answers for that one path.
        Server.SetAnswer(BinPath + name, TTestAnswer::Page(body));
    }
    qint64 PublishedSize(const QString& name) const
    {
        return QFileInfo(PublicationFile(name)).size();
    }
    void UseSecureServer()
    {
        // A test certificate authority in its own folder issues a good certificate for a TLS
        // server serving the same www folder. CURL_CA_BUNDLE points the client at that authority,
        // and the members keep the server and the environment alive until the test ends.
        Pki = std::make_unique<TTestPki>(MakeFolder(QStringLiteral("pki")));
        const TServerCert cert = Pki->Issue(TCertKind::Good);
        Secure = std::make_unique<TTestUpdateServer>(cert.CertFile, cert.KeyFile);
        Secure->ServeFolder(Folder.FilePath(QStringLiteral("www")));
        Trust.emplace("CURL_CA_BUNDLE", Pki->CaFile().toLocal8Bit());
        UseServer(Secure->BaseUrl());
    }

    void Arrange(TArrange arrange);
    void ArrangeRun(TArrange arrange);

    // The expected messages quote times in UTC with a trailing Z.
    TScopedTimeZone Zone{"UTC"};
    const QByteArray Library = RandomBytes(3000);
    TEd25519KeyPair Key = GenerateEd25519KeyPair();
    TEd25519KeyPair Second = GenerateEd25519KeyPair();
    QString KeyFile, SecondKeyFile;
    std::unique_ptr<TTestPki> Pki;
    std::unique_ptr<TTestUpdateServer> Secure;
    std::optional<TScopedEnvironment> Trust;
};

void SignedUpdateTest::Arrange(TArrange arrange)
{
    switch (arrange) {
    case TArrange::SecureServer:
        return UseSecureServer();
    case TArrange::PlainHttpRetry:
        // An https address of a plain server: the handshake fails, the plain retry answers.
        UseServer(QStringLiteral("https://127.0.0.1:%1").arg(Server.Port()));
        return;
    case TArrange::SecondOfTwoKeys:
        // Both keys are trusted, separated by " ; ", and the list is signed again with the second
        // key at serial 6, which the read must then record.
        TrustKeys(Base64(Key) + QStringLiteral(" ; ") + Base64(Second));
        return PublishSigned(SecondKeyFile, 6);
    case TArrange::NoSignatureFile:
        ASSERT_TRUE(QFile::remove(SignatureFile()));
        return;
    case TArrange::FlippedSignature:
        return FlipSignatureBit();
    case TArrange::UnknownKey:
        return TrustKeys(Base64(Second));
    case TArrange::MistypedKeySetting:
        // One bad entry in the setting refuses the whole read, even though the first key is valid.
        return TrustKeys(Base64(Key) + QStringLiteral(",chiave-sbagliata"));
    case TArrange::ManifestEditedAfterSigning:
        // Changes letters without changing length, so the manifest keeps its signed size and only
        // its digest differs.
        return WriteAll(Manifest(), ReadAll(Manifest()).replace("firmata", "FIRMATA"));
    case TArrange::ManifestGrownAfterSigning:
        // Adds a well-formed line after signing, so the size differs as well.
        return WriteAll(Manifest(), ReadAll(Manifest()) + "altro.dll\t20240301\t120000\r\n");
    case TArrange::SerialBelowAccepted:
        // Records a serial of 9, higher than the 5 being published.
        return WriteAll(SerialFile(), "9\n");
    case TArrange::OlderThanAnAcceptedRead:
        // A read of serial 6 is accepted; then the server offers the older, still valid list.
        PublishSigned(KeyFile, 6);
        Workflow.LeggiSito();
        ASSERT_EQ(Screen.RunActionsEnabled, true);
        // The screen is reset so the later checks see only the refused second read.
        Screen = TRecordingScreen();
        return PublishSigned(KeyFile, 5);
    case TArrange::SerialFileNotANumber:
        return WriteAll(SerialFile(), "cinque\n");
    case TArrange::SerialFileUnreadable:
        // A folder at the serial file's path: something exists there but cannot be read as a file.
        ASSERT_TRUE(QDir().mkpath(SerialFile()));
        return;
    case TArrange::ListLineNotSigned:
        // The manifest still lists sub\b.dll, but the re-signed body no longer covers it.
        return ResignWithout(QStringLiteral("sub\\b.dll"));
    case TArrange::Expired:
        // Moves the fixture's clock forward by 30, after which the read must find the signature
        // expired.
        return Clock.Advance(30);
    case TArrange::BodyLongerThanSigned:
        // The published gzip copy with 100000 extra bytes appended, beyond the size the signature
        // gives for it.
        return ServeFile(QStringLiteral("sub/b.dll.gzip"),
                         ReadAll(PublicationFile(QStringLiteral("sub/b.dll.gzip"))) +
                             QByteArray(100000, 'x'));
    case TArrange::DecompressesPastSignedSize: {
        // A million zero bytes packed into a copy exactly as long as the published one, so only
        // the decompressed size, 3000 in the signature, can give it away.
        const QByteArray bomb =
            GzipOfSize(QByteArray(1000000, '\0'), PublishedSize(QStringLiteral("sub/b.dll.gzip")));
        ASSERT_FALSE(bomb.isEmpty());
        return ServeFile(QStringLiteral("sub/b.dll.gzip"), bomb);
    }
    case TArrange::ContentChanged: {
        // With the MD5 gone, the SHA-256 in the signature is the only check left on a.txt.
        RepublishWithoutDigestOfA();
        // Same length, same size once compressed: only the digest can tell.
        const QByteArray other = GzipOfSize("o nuova", PublishedSize(QStringLiteral("a.txt.gzip")));
        ASSERT_FALSE(other.isEmpty());
        return ServeFile(QStringLiteral("a.txt.gzip"), other);
    }
    case TArrange::RowNotSignedAtRun: // arranged between the read and the run
        return;
    }
}

// What changes between an accepted read and the run.
void SignedUpdateTest::ArrangeRun(TArrange arrange)
{
    // The row is added after the read accepted the list, for a file that was never listed or
    // signed; Post commits it to the grid the run walks.
    if (arrange == TArrange::RowNotSignedAtRun) {
        // The run must not trust that the read left only signed rows in the grid, even for a
        // file the server would serve.
        ServeFile(QStringLiteral("extra.txt.gzip"), GzipCompress("extra"));
        Rows.Append();
        Rows.SetValue(UpdateRow::NomeFile, QStringLiteral("extra.txt"));
        Rows.SetValue(UpdateRow::Stato, UpdateState::Nuovo);
        Rows.Post();
    }
}

TEST_P(SignedUpdateTest, InstallsOnlyWhatTheSignatureVouchesFor)
{
    const TSignedCase& c = GetParam();
    Arrange(c.Arrange);
    if (HasFatalFailure())
        return;
    // Snapshots taken before the read, so a refusal can be shown to change nothing.
    const QStringList before = ServerDirSnapshot();
    const QStringList statesBefore = States();
    const QByteArray serialBefore = ReadAll(SerialFile());
    const QString message = QString::fromUtf8(c.Message);
    const auto expectReported = [&] { ExpectShownAndLogged(message); };

    Workflow.LeggiSito();
    // A refused read leaves the run disabled and keeps the grid states, the recorded serial and
    // the installed folder as they were.
    if (c.Outcome == TOutcome::RefusedByRead) {
        expectReported();
        EXPECT_EQ(Screen.RunActionsEnabled, false);
        EXPECT_EQ(States(), statesBefore);
        EXPECT_EQ(ReadAll(SerialFile()), serialBefore);
        EXPECT_EQ(ServerDirSnapshot(), before);
        return;
    }
    ASSERT_EQ(Screen.RunActionsEnabled, true) << Screen.Shown.join(QLatin1Char('\n')).toStdString();
    // Every case that passes the read names the serial it must have recorded, stored as the number
    // followed by a line end.
    ASSERT_NE(c.RecordedSerial, nullptr);
    EXPECT_EQ(ReadAll(SerialFile()), QByteArray(c.RecordedSerial) + '\n');
    ArrangeRun(c.Arrange);
    if (HasFatalFailure())
        return;
    Workflow.EseguiAggiornamento(modoTutti);
    // A refused run installs nothing at all, not even a.txt when only sub/b.dll is wrong, and
    // shows no summary of updated files.
    if (c.Outcome == TOutcome::RefusedByRun) {
        expectReported();
        EXPECT_FALSE(Screen.ShownContains(QStringLiteral("Aggiornati ")));
        EXPECT_EQ(ServerDirSnapshot(), before);
        return;
    }
    expectReported();
    // Two updated files: a.txt replaced and sub/b.dll added.
    EXPECT_TRUE(Screen.Shown.contains(QStringLiteral("Aggiornati 2 file")));
    EXPECT_EQ(InstalledContent(QStringLiteral("a.txt")), QByteArray("a nuovo"));
    EXPECT_EQ(InstalledContent(QStringLiteral("sub/b.dll")), Library);
    // Every accepted case except SecureServer reaches the list over plain http, and the run must
    // say it accepted it because the signature is valid.
    const bool viaPlainHttp = c.Arrange != TArrange::SecureServer;
    EXPECT_EQ(Screen.ShownContains(QStringLiteral("senza connessione sicura (http): accettato "
                                                  "perché la firma è valida.")),
              viaPlainHttp);
}

// Expected message and recorded serial for each case; a read that refuses the list records no
// serial.
const TSignedCase Cases[] = {
    {"SecureServer", TArrange::SecureServer, TOutcome::Installed,
     "Firma dell'elenco verificata: serie 5, valida fino al 2024-04-04T14:07:09Z (UTC).", "5"},
    {"PlainHttpRetry", TArrange::PlainHttpRetry, TOutcome::Installed,
     "Firma dell'elenco verificata: serie 5", "5"},
    {"SecondOfTwoKeys", TArrange::SecondOfTwoKeys, TOutcome::Installed,
     "Firma dell'elenco verificata: serie 6", "6"},
    {"NoSignatureFile", TArrange::NoSignatureFile, TOutcome::RefusedByRead,
     "Elenco degli aggiornamenti rifiutato. Firma dell'elenco non disponibile. File non trovato "
     "\"http://127.0.0.1:"},
    {"FlippedSignature", TArrange::FlippedSignature, TOutcome::RefusedByRead,
     "Elenco degli aggiornamenti rifiutato. La firma dell'elenco non è valida."},
    {"UnknownKey", TArrange::UnknownKey, TOutcome::RefusedByRead,
     "La firma dell'elenco viene da una chiave non configurata ("},
    {"MistypedKeySetting", TArrange::MistypedKeySetting, TOutcome::RefusedByRead,
     "La chiave pubblica \"chiave-sbagliata\" di ChiaviPubblicheAggiornamenti non è valida."},
    {"ManifestEditedAfterSigning", TArrange::ManifestEditedAfterSigning, TOutcome::RefusedByRead,
     "Elenco degli aggiornamenti rifiutato. L'elenco scaricato non è quello firmato."},
    {"ManifestGrownAfterSigning", TArrange::ManifestGrownAfterSigning, TOutcome::RefusedByRead,
     "Elenco degli aggiornamenti rifiutato. L'elenco scaricato non è quello firmato."},
    {"SerialBelowAccepted", TArrange::SerialBelowAccepted, TOutcome::RefusedByRead,
     "La firma dell'elenco ha il numero di serie 5, più basso del 9 già accettato."},
    {"OlderThanAnAcceptedRead", TArrange::OlderThanAnAcceptedRead, TOutcome::RefusedByRead,
     "La firma dell'elenco ha il numero di serie 5, più basso del 6 già accettato."},
    // Reading such a file as 0 would let every older list in again.
    {"SerialFileNotANumber", TArrange::SerialFileNotANumber, TOutcome::RefusedByRead,
     "Elenco degli aggiornamenti rifiutato. Il numero di serie registrato in \""},
    {"SerialFileUnreadable", TArrange::SerialFileUnreadable, TOutcome::RefusedByRead,
     "Elenco degli aggiornamenti rifiutato. Il numero di serie registrato in \""},
    {"ListLineNotSigned", TArrange::ListLineNotSigned, TOutcome::RefusedByRead,
     "Elenco degli aggiornamenti rifiutato. Il file \"sub\\b.dll\" dell'elenco non è compreso "
     "nella firma."},
    {"Expired", TArrange::Expired, TOutcome::RefusedByRead,
     "La firma dell'elenco è scaduta il 2024-04-04T14:07:09Z (UTC)."},
    {"BodyLongerThanSigned", TArrange::BodyLongerThanSigned, TOutcome::RefusedByRun,
     "sub/b.dll.gzip\" supera i ", "5"},
    {"DecompressesPastSignedSize", TArrange::DecompressesPastSignedSize, TOutcome::RefusedByRun,
     "Il file \"sub\\b.dll\" decompresso supera i 3000 byte dichiarati nella firma.", "5"},
    {"ContentChanged", TArrange::ContentChanged, TOutcome::RefusedByRun,
     "Errore nel controllo SHA-256 di \"a.txt\". Il file ricevuto non è quello firmato.", "5"},
    {"RowNotSignedAtRun", TArrange::RowNotSignedAtRun, TOutcome::RefusedByRun,
     "Il file \"extra.txt\" dell'elenco non è compreso nella firma.", "5"},
};

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, SignedUpdateTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The plain workflow fixture, without the signed tests' SetUp, so no trusted keys are configured.
class UnsignedReadTest : public TWorkflowTest
{
};

TEST_F(UnsignedReadTest, WithoutTrustedKeysAListOverPlainHttpIsReadWithAWarning)
{
    VendorFile(QStringLiteral("a.txt"), "a nuovo", February);
    Publish();
    MakeBackupOfToday();
    // Expected only when the list arrived over plain http.
    const QString warning =
        QStringLiteral("Attenzione: l'elenco è arrivato senza connessione "
                       "sicura (http) e non viene verificato da nessuna firma.");
    TTestPki pki(MakeFolder(QStringLiteral("pki")));
    const TServerCert cert = pki.Issue(TCertKind::Good);
    TTestUpdateServer secure(cert.CertFile, cert.KeyFile);
    secure.ServeFolder(Folder.FilePath(QStringLiteral("www")));
    TScopedEnvironment trust("CURL_CA_BUNDLE", pki.CaFile().toLocal8Bit());
    // The same folder served over TLS with a trusted test certificate, over plain http, and
    // through an https address of the plain server.
    const struct
    {
        QString BaseUrl;
        bool Warned;
    } cases[] = {
        {secure.BaseUrl(), false},
        {Server.BaseUrl(), true},
        // An https address of a plain server: the plain retry brings the list.
        {QStringLiteral("https://127.0.0.1:%1").arg(Server.Port()), true},
    };
    for (const auto& c : cases) {
        UseServer(c.BaseUrl);
        // The screen lists are cleared so each case's warning is judged on its own.
        Screen.Shown.clear();
        Screen.Logged.clear();
        Workflow.LeggiSito();
        // a.txt is only published, never installed, so it shows as new in every case.
        EXPECT_EQ(States(), QStringList{QStringLiteral("a.txt=Nuovo")}) << c.BaseUrl.toStdString();
        EXPECT_EQ(Screen.RunActionsEnabled, true);
        EXPECT_EQ(Screen.Shown.contains(warning), c.Warned) << c.BaseUrl.toStdString();
        EXPECT_EQ(Screen.Logged.contains(warning), c.Warned) << c.BaseUrl.toStdString();
    }
    // Neither the secure server nor the plain one is ever asked for a signature file.
    EXPECT_TRUE(secure.Requests().filter(QStringLiteral(".firma")).isEmpty());
    // A client that trusts no key never asks for the signature file.
    EXPECT_TRUE(Server.Requests().filter(QStringLiteral(".firma")).isEmpty());
}

} // namespace
