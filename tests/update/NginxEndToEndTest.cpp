/*
 * Publishes a small program folder with the publisher tool into a web root, serves it over HTTPS
 * from a local nginx that has a certificate issued by a test CA, and downloads it the way an
 * update run does. The manifest is fetched first and compared with an empty server folder, so
 * every published file becomes a row of the table. Each row's gzipped file is then downloaded,
 * unpacked and checked against the original bytes and the manifest's MD5. Finally, a file that was
 * never published must fail with status -1 and leave no file behind.
 */
#include "base/MemTable.h"
#include "net/DownloadFile.h"
#include "net/NetTestSupport.h"
#include "net/UpdateServerLayout.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/TestNginx.h"
#include "update/UpdateManifest.h"
#include "update/UpdateRow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>

namespace {

// The name holds a space, and it goes into both the publication path and the URLs.
const QString Customer = QStringLiteral("Demo Cliente");

// True only if the publisher exits with code 0 within 60 seconds.
bool Publish(const QString& program, const QString& publication)
{
    QProcess process;
    process.start(QStringLiteral(COVASTRO_BINARY_DIR "/tools/publisher/covastro-publisher"),
                  {program, publication});
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

// Upper-case hex, the form the table's MD5 column is compared against below.
QString Md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

TEST(NginxEndToEnd, FetchesAPublicationOverHttps)
{
    if (TTestNginx::Program().isEmpty())
        GTEST_SKIP() << "nginx is not installed (Debian package nginx-light); skipping the "
                        "end-to-end download test";
    TTestFolder folder;
    TTestPki pki(folder.Path());
    // A 200 KiB file, a name with a space, an ampersand, an accented letter and a '#' in a
    // subfolder, and an empty file.
    const std::map<QString, QByteArray> files{
        {QStringLiteral("Palvorex.exe"), QByteArray(200 * 1024, 'p')},
        {QStringLiteral("sub dir/R&D è #1.dll"), "library"},
        {QStringLiteral("dati/vuoto.dat"), {}},
    };
    for (const auto& [name, bytes] : files)
        folder.WriteFile(QStringLiteral("program/") + name, bytes);
    const QString root = folder.FilePath(QStringLiteral("www"));
    ASSERT_TRUE(Publish(folder.FilePath(QStringLiteral("program")),
                        root + QStringLiteral("/clienti/") + Customer + QStringLiteral("/bin")));

    const TServerCert cert = pki.Issue(TCertKind::Good);
    TTestNginx nginx(folder.FilePath(QStringLiteral("nginx")), root, cert.CertFile, cert.KeyFile);
    QString error;
    ASSERT_TRUE(nginx.Start(error)) << error.toStdString();
    // curl is pointed at the test CA, so the certificate of kind Good verifies.
    TScopedEnvironment trust("CURL_CA_BUNDLE", pki.CaFile().toLocal8Bit());
    TScopedConnected connected(true);
    TScopedDirectLoopback direct;
    const QString staging = folder.FilePath(QStringLiteral("staging"));
    QDir().mkpath(staging);

    // Preset to a value no download returns, so a call that left it unset fails the assert.
    int status = 99;
    QString message;
    const QString manifestPath = staging + QStringLiteral("/elencofile.txt");
    DownloadFile(ManifestUrl(nginx.BaseUrl(), Customer), manifestPath, status, message, false);
    ASSERT_EQ(status, 0) << message.toStdString();
    const QStringList lines = ReadManifestLines(ReadFile(manifestPath));
    ASSERT_TRUE(ParseManifestHeader(lines.value(0)).HasMarker);
    TMemTable table;
    // The folder "server/" is never created, so every published file comes out as a row, which the
    // next line checks.
    ConfrontaElenco(lines, folder.FilePath(QStringLiteral("server/")), table);
    ASSERT_EQ(table.RecordCount(), int(files.size()));

    for (table.First(); !table.Eof(); table.Next()) {
        const QString name = table.Text(UpdateRow::NomeFile);
        // Every row downloads to the same file, each overwriting the last.
        const QString target = staging + QStringLiteral("/copy.gzip");
        DownloadFile(PublishedFileUrl(nginx.BaseUrl(), Customer, name), target, status, message,
                     false);
        ASSERT_EQ(status, 0) << name.toStdString() << ' ' << message.toStdString();
        const QByteArray bytes = Gunzip(ReadFile(target));
        // Row names use '\\' where the map's keys use '/'.
        EXPECT_EQ(bytes, files.at(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))));
        EXPECT_EQ(Md5Hex(bytes), table.Text(UpdateRow::MD5New));
    }

    const QString missingUrl =
        PublishedFileUrl(nginx.BaseUrl(), Customer, QStringLiteral("nuovo.dll"));
    DownloadFile(missingUrl, staging + QStringLiteral("/nuovo.dll.gzip"), status, message, false);
    // A missing file gives status -1 with a message naming the URL.
    EXPECT_EQ(status, -1);
    EXPECT_EQ(message, QStringLiteral("File non trovato \"%1\"").arg(missingUrl));
    EXPECT_FALSE(QFileInfo::exists(staging + QStringLiteral("/nuovo.dll.gzip")));
}

} // namespace
