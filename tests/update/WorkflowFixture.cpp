/*
 * Builds the test world for the update workflow: a vendor folder that gets published into a
 * locally served www folder, a ServerDir holding the installed program, and staging folders under
 * the test's own tmp folder. It also reads files back as the fetch and the install check them:
 * size, uppercase hex MD5 and CRC32. The constructor writes the program's configuration before it
 * asks for the configured server URL, and only then points the workflow at the source and the
 * staging folders. Snapshots, file lists and row states are sorted, so comparisons depend neither
 * on directory iteration order nor on row order.
 */
#include "update/WorkflowFixture.h"

#include "base/DateFormat.h"
#include "config/ConfigParameters.h"
#include "files/GzipFile.h"
#include "platform/FileTimes.h"
#include "update/UpdateRow.h"

#include "Publication.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

// True when any shown line holds fragment anywhere in it, unlike Shown.contains, which needs a
// whole line to match exactly.
bool TRecordingScreen::ShownContains(const QString& fragment) const
{
    return std::any_of(Shown.cbegin(), Shown.cend(),
                       [&](const QString& line) { return line.contains(fragment); });
}

TCheckedContent CheckedContentOf(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives a value-initialized TCheckedContent rather than an error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    TCrc32 crc;
    crc.AddData(bytes);
    // The MD5 is uppercase hex, the same form Md5Of produces in the tests, so digests compare as
    // plain strings.
    return {bytes.size(),
            QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper(),
            crc.Result()};
}

QList<TFetchedFile> FetchedFiles(const TStagingFolders& staging, const QStringList& names)
{
    QList<TFetchedFile> files;
    for (const QString& name : names)
        files << TFetchedFile{name, CheckedContentOf(DecompressedStagedPath(staging, name))};
    return files;
}

QList<TFileToInstall> FilesToInstallBelow(const QString& folder)
{
    QList<TFileToInstall> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths are relative to folder, with '/' separators as QDir gives them.
        files << TFileToInstall{QDir(folder).relativeFilePath(path), CheckedContentOf(path)};
    }
    // Sorting by relative path makes the result independent of the order in which QDirIterator
    // walks the tree.
    std::sort(files.begin(), files.end(), [](const TFileToInstall& a, const TFileToInstall& b) {
        return a.Relative < b.Relative;
    });
    return files;
}

TWorkflowTest::TWorkflowTest()
{
    // Relative names are appended straight to ServerDir (see InstalledContent), so this relies on
    // the folder path ending in a separator.
    ServerDir = MakeFolder(QStringLiteral("srv/prog"));
    VendorFolder = MakeFolder(QStringLiteral("vendor"));
    MakeFolder(QStringLiteral("www"));
    // www is the served root; publications land in www/clienti/cliente/bin (see PublicationFile).
    Server.ServeFolder(Folder.FilePath(QStringLiteral("www")));
    // Must come before UseServer below, which reads the server URL from the configuration this
    // writes.
    Configure({});
    WriteConfiguration(ServerDir, {QStringLiteral("CartellaAggiornamenti=cliente")});
    UseServer(ConfiguredUpdateServerBaseUrl());
    // The first path holds compressed downloads (LZ1) and the second holds decompressed files
    // (UPD1). Tests stage files by writing directly under UPD1.
    Staging = {Folder.FilePath(QStringLiteral("tmp/Palvorex/Covastro/LZ1")),
               Folder.FilePath(QStringLiteral("tmp/Palvorex/Covastro/UPD1"))};
    Workflow.SetStagingFolders(Staging);
    // The rows need the update-row fields before the workflow or States reads them.
    Rows.SetFieldDefs(UpdateRowFieldDefs());
}

void TWorkflowTest::UseServer(const QString& baseUrl)
{
    Workflow.SetSource({baseUrl, QStringLiteral("cliente")});
}

void TWorkflowTest::Configure(const QStringList& extraLines)
{
    WriteConfiguration(ProgramFolder(),
                       QStringList{QStringLiteral("KVRLauncher_ServerDir=") + ServerDir,
                                   QStringLiteral("UrlServerAggiornamenti=") + Server.BaseUrl()} +
                           extraLines);
    // Without the reset, values cached from an earlier configuration would still be used after the
    // file is rewritten.
    ResetParameterCacheForTesting();
}

void TWorkflowTest::PublishSigned(const QString& keyFile, quint64 serial)
{
    TPublishOptions options;
    options.ProgramFolder = VendorFolder;
    options.PublicationFolder = PublicationFile(QString());
    options.PublicationDate = QStringLiteral("20240301");
    options.Note = QStringLiteral("Versione firmata");
    options.PrivateKeyFile = keyFile;
    options.Serial = serial;
    options.ValidityDays = 30;
    const TPublishResult result = ::Publish(options);
    // An ASSERT failure in a void helper returns only from the helper, and the calling test
    // carries on.
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
}

QStringList TWorkflowTest::ServerDirSnapshot() const
{
    QStringList entries;
    // Hidden files are included so that even dot-files count as a change.
    QDirIterator it(ServerDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QFile file(info.filePath());
        // An unreadable file is hashed as a fixed marker, so it still appears in the snapshot.
        const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>";
        // Each entry is the path, the last-write time in milliseconds and the SHA-256 of the
        // content, so any change to content or time changes the entry.
        entries << info.filePath() + QLatin1Char(' ') +
                       QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char(' ') +
                       QString::fromLatin1(
                           QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    }
    entries.sort();
    return entries;
}

QString TWorkflowTest::MonthlyLogText() const
{
    QString text;
    // Searches the whole test folder recursively and concatenates the files in iteration order,
    // read as Latin-1.
    QDirIterator logs(Folder.Path(), {QStringLiteral("covastro_*.log")}, QDir::Files,
                      QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile file(logs.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromLatin1(file.readAll());
    }
    return text;
}

QProcessEnvironment TWorkflowTest::EnvironmentWithOwnTemporaryFolder() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString temporary = Folder.FilePath(QStringLiteral("tmp"));
    // All three common variable names are set, so a child process finds the test's tmp folder
    // whichever one it reads.
    for (const char* name : {"TMPDIR", "TEMP", "TMP"})
        environment.insert(QLatin1String(name), temporary);
    return environment;
}

void TWorkflowTest::ExpectShownAndLogged(const QString& message) const
{
    // On failure, every shown line is printed so the mismatch can be seen.
    EXPECT_TRUE(Screen.ShownContains(message))
        << Screen.Shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Screen.Logged.join(QLatin1Char('\n')).contains(message))
        << Screen.Logged.join(QLatin1Char('\n')).toStdString();
}

void TWorkflowTest::VendorFile(const QString& relative, const QByteArray& content,
                               TDateTime lastWrite)
{
    const QString path = Folder.WriteFile(QStringLiteral("vendor/") + relative, content);
    // The time is set after writing, because writing stamps the current time. The workflow tells
    // an unchanged file partly by its time.
    ASSERT_TRUE(PlatformSetFileLastWriteTime(path, lastWrite));
}

void TWorkflowTest::InstalledFile(const QString& relative, const QByteArray& content,
                                  TDateTime lastWrite)
{
    const QString path = Folder.WriteFile(QStringLiteral("srv/prog/") + relative, content);
    ASSERT_TRUE(PlatformSetFileLastWriteTime(path, lastWrite));
}

void TWorkflowTest::Publish(const QString& note)
{
    TPublishOptions options;
    options.ProgramFolder = VendorFolder;
    // An empty relative name gives the publication folder itself.
    options.PublicationFolder = PublicationFile(QString());
    options.PublicationDate = QStringLiteral("20240301");
    options.Note = note;
    const TPublishResult result = ::Publish(options);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
}

QString TWorkflowTest::PublicationFile(const QString& relative) const
{
    return Folder.FilePath(QStringLiteral("www/clienti/cliente/bin/") + relative);
}

void TWorkflowTest::MakeBackupOfToday()
{
    // Only creates an empty srv/prog.old-1 folder beside ServerDir; nothing is copied into it.
    QDir().mkpath(Folder.FilePath(QStringLiteral("srv/prog.old-1")));
}

QByteArray TWorkflowTest::InstalledContent(const QString& relative) const
{
    QFile file(ServerDir + relative);
    // A missing file reads as "<missing>", so an expectation fails with a readable value instead
    // of matching empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList TWorkflowTest::States() const
{
    QStringList states;
    const int name = Rows.FieldIndex(UpdateRow::NomeFile);
    const int state = Rows.FieldIndex(UpdateRow::Stato);
    for (int row = 0; row < Rows.RecordCount(); ++row) {
        states << Rows.ValueAt(row, name).toString() + QLatin1Char('=') +
                      Rows.ValueAt(row, state).toString();
    }
    // Sorted so the result does not depend on row order, e.g. "nuovo.dll=Nuovo" comes before
    // "uguale.dll=Ok".
    states.sort();
    return states;
}
