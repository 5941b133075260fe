// The read and the run against a server that misbehaves, signed and unsigned: every case ends
// with a message that names the file and the cause, shown and logged, nothing of what the
// server sent left behind beyond its bound, and ServerDir as it was.
#include "config/ConfigParameters.h"
#include "net/Ed25519.h"
#include "support/GzipBytes.h"
#include "support/ScopedMount.h"
#include "update/WorkflowFixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>

#include <optional>

namespace {

// Installed and published timestamps: the published file is newer, so a run would update it.
const TDateTime January = EncodeDateTime(2024, 1, 10, 9, 0, 0);
const TDateTime February = EncodeDateTime(2024, 2, 20, 16, 30, 0);
const QString GzipPath = QStringLiteral("/clienti/cliente/bin/a.dll.gzip");
const QString ManifestPath = QStringLiteral("/clienti/cliente/bin/elencofile.txt");
constexpr qint64 MiB = 1024 * 1024;
// Also the expected byte count in the manifest message: 1024 × 1024 = 1048576.
constexpr qint64 ManifestCap = MiB; // DimensioneMassimaElenco of these tests

enum class TFault
{
    FileNotFound,
    ShortBody,
    StallAfterHeaders,
    Trickle,
    EndlessBody,
    EndlessManifest,
    HugeLine,
    GzipBomb,
    FullStagingDisk,
    NameTooLong,
    NameLongerThanAnyLine,
};

// ReadFails chooses which step must report the message: the manifest read or the run. Several
// Message texts give only part of the expected sentence.
struct THostileCase
{
    const char* Name;
    TFault Fault;
    bool Signed;
    bool ReadFails; // else the read passes and the run fails
    const char* Message;
};

// Gives parameterized test output the case's name instead of raw bytes.
void PrintTo(const THostileCase& c, std::ostream* os)
{
    *os << c.Name;
}

// 3000 bytes filled from a fixed formula, so every test publishes the same content.
QByteArray Content()
{
    QByteArray bytes(3000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 3);
    return bytes;
}

// Uppercase hex MD5, in the form the manifest lines carry.
QString Md5Of(const QByteArray& bytes)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace

class HostileServerTest : public TWorkflowTest, public ::testing::WithParamInterface<THostileCase>
{
protected:
    void SetUp() override
    {
        // The vendor offers a February a.dll against an installed January one, so the manifest
        // lists a.dll for update.
        VendorFile(QStringLiteral("a.dll"), Content(), February);
        InstalledFile(QStringLiteral("a.dll"), "vecchio", January);
        MakeBackupOfToday();
        QStringList settings{QStringLiteral("DimensioneMassimaElenco=%1").arg(ManifestCap),
                             QStringLiteral("SpazioLiberoMinimoMB=1")};
        // Signed cases write the private key to a file and configure the matching public key in
        // base64 before publishing with a signature.
        if (GetParam().Signed) {
            const QString keyFile =
                Folder.WriteFile(QStringLiteral("keys/a.key"), Key.PrivateKeyPem);
            settings << QStringLiteral("ChiaviPubblicheAggiornamenti=") +
                            QString::fromLatin1(Key.PublicKey.toBase64());
            PublishSigned(keyFile, 1);
        } else {
            Publish();
        }
        // The settings go in after publishing, so the cap and the 1 MB free-space minimum apply to
        // every case.
        Configure(settings);
    }

    QByteArray PublishedGzip() const
    {
        QFile file(PublicationFile(QStringLiteral("a.dll.gzip")));
        // Answers an empty array when the published gzip cannot be opened.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void AppendManifestLine(const QString& name)
    {
        QFile manifest(PublicationFile(QStringLiteral("elencofile.txt")));
        ASSERT_TRUE(manifest.open(QIODevice::Append));
        // Adds a tab-separated line with name, date, time and an MD5 and ends it with CRLF, after
        // the lines already published.
        manifest.write(
            (name + QStringLiteral("\t20240220\t163000\t") + Md5Of("x") + QStringLiteral("\r\n"))
                .toUtf8());
    }
    // The staging folders on a small disk of their own, left with `free` bytes.
    void StageOnSmallDisk(qint64 size, qint64 free)
    {
        SmallDisk.emplace(QStringLiteral("size=%1").arg(size));
        if (!SmallDisk->Mounted())
            GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
        QFile filler(SmallDisk->Path() + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'f');
        // Fills the disk in 64 KiB blocks until adding another would leave less than free bytes.
        // For 16 MiB with 15 MiB free, that is 16 blocks, or 1 MiB.
        while (filler.size() + block.size() <= size - free)
            ASSERT_EQ(filler.write(block), block.size());
        filler.close();
        Staging = {SmallDisk->Path() + QStringLiteral("/LZ"),
                   SmallDisk->Path() + QStringLiteral("/UPD")};
        // Both staging folders move to the small disk, so downloads and decompression hit its
        // limit.
        Workflow.SetStagingFolders(Staging);
    }

    void Arrange(TFault fault);
    // Nothing of the refused file, whole or in part, in the staging folders.
    void ExpectNothingStaged(const QString& name) const
    {
        // Every staging folder, the one where runs keep gzip copies to continue included.
        QDirIterator it(QFileInfo(Staging.Compressed).path(), QDir::Files,
                        QDirIterator::Subdirectories);
        QStringList left;
        while (it.hasNext())
            left << it.next();
        left = left.filter(name);
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    }

    TEd25519KeyPair Key = GenerateEd25519KeyPair();
    // Quick options with a low-speed rule: under 1000 bytes a second for 3 seconds aborts the
    // transfer.
    TScopedDownloadOptions Slow{[] {
        TDownloadOptions options = TScopedDownloadOptions::Quick();
        options.LowSpeedBytesPerSecond = 1000;
        // Longer than the receive time-out, so a stall is told as a stall.
        options.LowSpeedSeconds = 3;
        return options;
    }()};
    // Mounted only by cases that need a small disk, and unmounted with the fixture.
    std::optional<TScopedMount> SmallDisk;
};

void HostileServerTest::Arrange(TFault fault)
{
    // Read before the switch because several answers replay the published gzip.
    const QByteArray gzip = PublishedGzip();
    switch (fault) {
    case TFault::FileNotFound:
        return Server.SetAnswer(GzipPath, TTestAnswer::Page("<h1>404 Not Found</h1>", 404));
    case TFault::ShortBody:
        // Sends 500 bytes but declares the full gzip size, so the connection ends early.
        return Server.SetAnswer(GzipPath, TTestAnswer::CutShort(gzip.left(500), gzip.size()));
    case TFault::StallAfterHeaders:
        return Server.SetAnswer(GzipPath, TTestAnswer::Stalled(gzip, 20));
    case TFault::Trickle:
        // Sends the gzip slowly enough to fall under the 1000 bytes per second rule.
        return Server.SetAnswer(GzipPath, TTestAnswer::Trickle(gzip, 200));
    case TFault::EndlessBody:
        // Only about 15 MiB is free for a body of up to 64 MiB. Unsigned runs stop on free space;
        // signed runs stop at the size declared in the signature.
        StageOnSmallDisk(16 * MiB, 15 * MiB);
        return Server.SetAnswer(GzipPath, TTestAnswer::Endless(QByteArray(MiB, 'z'), 64 * MiB));
    case TFault::EndlessManifest:
        // A manifest of repeated valid lines, up to four times the cap, so only the size limit can
        // stop it.
        return Server.SetAnswer(
            ManifestPath,
            TTestAnswer::Endless(QByteArray("altro.dll\t20240220\t163000\t0\r\n").repeated(1000),
                                 4 * ManifestCap));
    case TFault::HugeLine:
        return Server.SetAnswer(ManifestPath,
                                TTestAnswer::Page("20240301\t- Aggiornamenti Palvorex -\r\n" +
                                                  QByteArray(ManifestCap - 100, 'a')));
    case TFault::GzipBomb:
        // 40 MiB of zeros compresses very well, so decompression exceeds the 200-fold expansion
        // limit.
        return Server.SetAnswer(GzipPath, TTestAnswer::Page(GzipCompress(QByteArray(40 * MiB, 0))));
    case TFault::FullStagingDisk:
        // An 8 MiB disk with 256 KiB left.
        return StageOnSmallDisk(8 * MiB, 256 * 1024);
    case TFault::NameTooLong:
        // A 304-character name passes the read, but the run refuses it because the file system
        // cannot hold the name.
        return AppendManifestLine(QString(300, QLatin1Char('n')) + QStringLiteral(".dll"));
    case TFault::NameLongerThanAnyLine:
        return AppendManifestLine(QString(10000, QLatin1Char('n')) + QStringLiteral(".dll"));
    }
}

TEST_P(HostileServerTest, EndsWithItsReasonAndLeavesServerDirAsItWas)
{
    const THostileCase& c = GetParam();
    Arrange(c.Fault);
    // Assertions and skips inside Arrange's helpers end only the helper, so the test stops here.
    if (IsSkipped() || HasFatalFailure())
        return;
    // The workflow must leave ServerDir exactly as this snapshot.
    const QStringList before = ServerDirSnapshot();
    const QString message = QString::fromUtf8(c.Message);
    const auto expectReported = [&] { ExpectShownAndLogged(message); };

    Workflow.LeggiSito();
    if (c.ReadFails) {
        expectReported();
        EXPECT_EQ(Screen.RunActionsEnabled, false);
        // Nothing of what the server sent was kept: no row, and no more on disk than the cap.
        EXPECT_TRUE(States().isEmpty());
        // Any kept manifest copy stays within the cap.
        EXPECT_LE(QFileInfo(Staging.Compressed + QStringLiteral("/elencofile.txt")).size(),
                  ManifestCap);
        EXPECT_EQ(ServerDirSnapshot(), before);
        return;
    }
    // The read must enable the run; otherwise the shown messages are printed to explain why.
    ASSERT_EQ(Screen.RunActionsEnabled, true) << Screen.Shown.join(QLatin1Char('\n')).toStdString();
    Workflow.EseguiAggiornamento(modoTutti);
    expectReported();
    // No update summary may be shown after a refused file.
    EXPECT_FALSE(Screen.ShownContains(QStringLiteral("Aggiornati ")));
    // A row after the refused one is never fetched; one before it may be staged.
    ExpectNothingStaged(c.Fault == TFault::NameTooLong ? QStringLiteral("nnnnnnnn")
                                                       : QStringLiteral("a.dll"));
    EXPECT_EQ(ServerDirSnapshot(), before);
}

// Case names become test name suffixes, so each must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileServerTest,
    ::testing::Values(
        THostileCase{"FileNotFound", TFault::FileNotFound, false, false,
                     "Il file \"a.dll\" non è stato scaricato: File non trovato"},
        THostileCase{"FileNotFoundSigned", TFault::FileNotFound, true, false,
                     "Il file \"a.dll\" non è stato scaricato: File non trovato"},
        THostileCase{"ShortBody", TFault::ShortBody, false, false,
                     "connessione chiusa prima della fine"},
        THostileCase{"ShortBodySigned", TFault::ShortBody, true, false,
                     "connessione chiusa prima della fine"},
        THostileCase{"StallAfterHeaders", TFault::StallAfterHeaders, false, false,
                     "no data received for 1 seconds"},
        THostileCase{"StallAfterHeadersSigned", TFault::StallAfterHeaders, true, false,
                     "no data received for 1 seconds"},
        THostileCase{"Trickle", TFault::Trickle, false, false,
                     "trasferimento troppo lento: meno di 1000 byte al secondo per 3 secondi"},
        THostileCase{"TrickleSigned", TFault::Trickle, true, false, "trasferimento troppo lento"},
        THostileCase{"EndlessBody", TFault::EndlessBody, false, false,
                     "spazio libero insufficiente in"},
        THostileCase{"EndlessBodySigned", TFault::EndlessBody, true, false,
                     "byte dichiarati nella firma."},
        THostileCase{"EndlessManifest", TFault::EndlessManifest, false, true,
                     "L'elenco degli aggiornamenti supera i 1048576 byte consentiti"},
        THostileCase{"EndlessManifestSigned", TFault::EndlessManifest, true, true,
                     "L'elenco scaricato non è quello firmato."},
        THostileCase{"HugeLine", TFault::HugeLine, false, true,
                     "La riga 2 dell'elenco supera i 8192 caratteri"},
        THostileCase{"GzipBomb", TFault::GzipBomb, false, false,
                     "Il file \"a.dll\" non viene decompresso: il file si espande oltre 200 volte"},
        THostileCase{"FullStagingDisk", TFault::FullStagingDisk, false, false,
                     "spazio libero insufficiente in"},
        THostileCase{"FullStagingDiskSigned", TFault::FullStagingDisk, true, false,
                     "spazio libero insufficiente in"},
        THostileCase{"NameTooLong", TFault::NameTooLong, false, false,
                     "ha un nome troppo lungo per il file system"},
        THostileCase{"NameLongerThanAnyLine", TFault::NameLongerThanAnyLine, false, true,
                     "La riga 3 dell'elenco supera i 8192 caratteri"}),
    [](const ::testing::TestParamInfo<THostileCase>& info) { return info.param.Name; });
