/*
 * Runs the publisher program as a child process over folders made in a fresh test folder, then
 * reads its output back through the client's own parsing functions (ReadManifestLines,
 * ParseManifestHeader, ConfrontaElenco, CheckSignedPublication). Each test checks names, digests,
 * times, gzip copies and signatures against the source files. RunPublisher is the only path to the
 * tool, and its exit code and standard error are the checked results: 0 for a publication, 1 for
 * refused input, and 2 for the incomplete argument lists tried. Each test gets the fixture's UTC
 * zone and its own folder, so times and paths never carry over between tests.
 */
#include "base/MemTable.h"
#include "net/NetTestSupport.h"
#include "net/SignedPublication.h"
#include "platform/FileTimes.h"
#include "support/TestEnvironment.h"
#include "update/UpdateManifest.h"
#include "update/UpdateRow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>

namespace {

// Path of the built tool, fixed at compile time from the binary folder macro.
const QString PublisherProgram =
    QStringLiteral(COVASTRO_BINARY_DIR "/tools/publisher/covastro-publisher");

// Outcome of one run. When the tool does not finish in time, ExitCode stays -1 and Errors stays
// empty, so any test asserting on the code fails.
struct TRun
{
    int ExitCode = -1;
    QString Errors;
};

// Starts the tool with the given arguments and waits up to 60 seconds. Only the test of relative
// paths passes a working folder.
TRun RunPublisher(const QStringList& arguments, const QString& workingFolder = QString())
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.start(PublisherProgram, arguments);
    TRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.ExitCode = process.exitCode();
    // Standard error is kept only to print in assertion messages when a run fails.
    run.Errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Deterministic filler: the state is seeded from variant and advanced by a linear congruential
// step for each byte, whose top 8 bits become the byte. Equal arguments always give equal bytes,
// and different variants give different contents.
QByteArray SampleBytes(int size, int variant)
{
    QByteArray bytes(size, '\0');
    quint32 x = quint32(variant) * 2654435761u + 1u;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return bytes;
}

class PublisherToolTest : public ::testing::Test
{
protected:
    // With UTC as the local zone, the times written to files and those read back from the manifest
    // need no zone conversion.
    TScopedTimeZone Zone{"UTC"};
    TTestFolder Folder;
    // Source folder of the files to publish; Publication is a nested target path beneath the same
    // test folder.
    QString Program = Folder.FilePath(QStringLiteral("program"));
    QString Publication = Folder.FilePath(QStringLiteral("www/clienti/demo/bin"));
};

TEST_F(PublisherToolTest, PublicationReadsBackExactly)
{
    // Relative path -> contents; the names carry blanks, accents, "&" and reference look-alikes.
    const std::map<QString, QByteArray> files{
        {QStringLiteral("Palvorex.exe"), SampleBytes(300 * 1024, 1)},
        {QStringLiteral("sub dir/R&D è.dll"), "accented"},
        {QStringLiteral("sub dir/deeper/&#65;&amp;.txt"), "literal references"},
        {QStringLiteral("empty.dat"), {}},
        {QStringLiteral(".hidden"), "hidden"},
    };
    // Base time with a 700 ms fraction, so the tool's handling of a fraction of a second is
    // exercised as well.
    const TDateTime stamp = EncodeDateTime(2024, 1, 13, 10, 15, 0, 700);
    int offset = 0;
    for (const auto& [name, bytes] : files) {
        const QString path = Folder.WriteFile(QStringLiteral("program/") + name, bytes);
        // Each file, in map order, gets a time 61 seconds after the previous one, which changes
        // both minute and second: the third file, offset 2, is stamped 10:17:02.700.
        ASSERT_TRUE(PlatformSetFileLastWriteTime(path, stamp + offset++ * OneSecond * 61));
    }

    // The note contains a tab, the manifest's field separator; the header must come back with a
    // blank in its place.
    const TRun run = RunPublisher({QStringLiteral("--date"), QStringLiteral("20240201"),
                                   QStringLiteral("--note"), QStringLiteral("Nota\tdi prova"),
                                   Program, Publication});
    ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString();

    const QByteArray manifest = ReadFile(Publication + QStringLiteral("/elencofile.txt"));
    EXPECT_TRUE(manifest.endsWith("\r\n"));
    const QStringList lines = ReadManifestLines(manifest);
    const TManifestHeader header = ParseManifestHeader(lines.value(0));
    EXPECT_TRUE(header.HasMarker);
    EXPECT_EQ(header.PublicationDate, QStringLiteral("20240201"));
    EXPECT_EQ(header.Note, QStringLiteral("Nota di prova"));

    TMemTable table;
    const QString emptyServerDir = Folder.FilePath(QStringLiteral("server")) + QLatin1Char('/');
    // Compared with a server folder that is never created, so no installed file can match; one row
    // per published file is then expected.
    ConfrontaElenco(lines, emptyServerDir, table);
    ASSERT_EQ(table.RecordCount(), int(files.size()));
    // Offsets restart because this loop walks the same std::map in the same sorted order as the
    // write loop, so each name meets the offset its file was given.
    offset = 0;
    std::map<QString, std::pair<QString, double>> published;
    for (table.First(); !table.Eof(); table.Next()) {
        published[table.Text(UpdateRow::NomeFile)] = {table.Text(UpdateRow::MD5New),
                                                      table.Value(UpdateRow::DataNew).toDouble()};
    }
    for (const auto& [name, bytes] : files) {
        // Manifest names use backslashes as separators, so "sub dir/R&D è.dll" is looked up as
        // "sub dir\R&D è.dll".
        const QString manifestName = QString(name).replace(QLatin1Char('/'), QLatin1Char('\\'));
        ASSERT_EQ(published.count(manifestName), 1u) << manifestName.toStdString();
        // The manifest digest is the MD5 of the original bytes in upper-case hex, the empty file
        // included.
        EXPECT_EQ(published[manifestName].first,
                  QString::fromLatin1(
                      QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper()));
        // Expected time built with the same 61-second steps as the write loop, compared below
        // within one millisecond.
        const TDateTime wholeSeconds = stamp - 700 / MSecsPerDay + offset++ * OneSecond * 61;
        EXPECT_NEAR(published[manifestName].second, wholeSeconds, 0.001 * OneSecond);
        // Each file also has a copy with ".gzip" added to its name, which must decompress to
        // exactly its bytes.
        EXPECT_EQ(Gunzip(ReadFile(Publication + QLatin1Char('/') + name + QStringLiteral(".gzip"))),
                  bytes)
            << name.toStdString();
    }
}

TEST_F(PublisherToolTest, PublishedTimeIsTheFilesTimeInWholeSeconds)
{
    const QString path = Folder.WriteFile(QStringLiteral("program/a.txt"), "a");
    // A time 100 ms before the new year: the published time must be 23:59:59 of that same day,
    // with the fraction dropped rather than rounded up into the next year.
    ASSERT_TRUE(PlatformSetFileLastWriteTime(path, EncodeDateTime(2023, 12, 31, 23, 59, 59, 900)));
    ASSERT_EQ(RunPublisher({Program, Publication}).ExitCode, 0);
    TMemTable table;
    // The server folder does not exist, so the only row comes from the manifest line.
    ConfrontaElenco(ReadManifestLines(ReadFile(Publication + QStringLiteral("/elencofile.txt"))),
                    Folder.FilePath(QStringLiteral("none/")), table);
    ASSERT_EQ(table.RecordCount(), 1);
    table.First();
    EXPECT_NEAR(table.Value(UpdateRow::DataNew).toDouble(),
                EncodeDateTime(2023, 12, 31, 23, 59, 59), 0.001 * OneSecond);
}

TEST_F(PublisherToolTest, FoldersMayBeGivenRelativeToTheWorkingFolder)
{
    Folder.WriteFile(QStringLiteral("program/sub/a.txt"), "a");
    // Both folders are given relative to the working folder handed to the tool.
    const TRun run = RunPublisher(
        {QStringLiteral("program"), QStringLiteral("www/clienti/demo/bin")}, Folder.Path());
    ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_TRUE(QFile::exists(Publication + QStringLiteral("/sub/a.txt.gzip")));
    // Manifest names are relative to the source folder and use a backslash.
    EXPECT_TRUE(ReadFile(Publication + QStringLiteral("/elencofile.txt")).contains("sub\\a.txt"));
}

TEST_F(PublisherToolTest, RefusesWhatCannotBePublished)
{
    Folder.WriteFile(QStringLiteral("program/a.txt"), "a");
    // A file whose name contains a backslash, the character the manifest uses as its separator.
    Folder.WriteFile(QStringLiteral("odd/back\\slash.txt"), "b");
    // Each argument list must be refused: a publication folder inside the source folder, a date
    // with dashes instead of eight digits, a source folder that does not exist, and the folder
    // holding the backslash name.
    const QStringList cases[] = {
        {Program, Program + QStringLiteral("/pub")},
        {QStringLiteral("--date"), QStringLiteral("2024-02-01"), Program, Publication},
        {Folder.FilePath(QStringLiteral("missing")), Publication},
        {Folder.FilePath(QStringLiteral("odd")), Publication},
    };
    for (const QStringList& arguments : cases) {
        const TRun run = RunPublisher(arguments);
        EXPECT_EQ(run.ExitCode, 1) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(run.Errors.isEmpty());
        // Publication is the same path in every case, and none of the refusals may leave a
        // manifest there.
        EXPECT_FALSE(QFileInfo::exists(Publication + QStringLiteral("/elencofile.txt")));
    }
    // A single folder argument gives exit code 2, distinct from the 1 of refused input.
    EXPECT_EQ(RunPublisher({Program}).ExitCode, 2);
}

TEST_F(PublisherToolTest, ASignedPublicationVerifiesAndDescribesEveryFile)
{
    const std::map<QString, QByteArray> files{
        {QStringLiteral("Palvorex.exe"), SampleBytes(70 * 1024, 2)},
        {QStringLiteral("sub dir/R&D è.dll"), "accented"},
        {QStringLiteral("empty.dat"), {}},
    };
    for (const auto& [name, bytes] : files)
        Folder.WriteFile(QStringLiteral("program/") + name, bytes);
    const QString prefix = Folder.FilePath(QStringLiteral("keys/fornitore"));
    QDir().mkpath(Folder.FilePath(QStringLiteral("keys")));
    // Generates a key pair under the prefix, giving prefix.key and prefix.pub; the keys folder is
    // made first, just above.
    ASSERT_EQ(RunPublisher({QStringLiteral("--nuove-chiavi"), prefix}).ExitCode, 0);
    // Only its owner may read the private key.
    EXPECT_EQ(QFile::permissions(prefix + QStringLiteral(".key")),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QByteArray publicLine = ReadFile(prefix + QStringLiteral(".pub"));
    // The public file must be exactly one line, and the client's ParseTrustedKeys must accept it.
    ASSERT_TRUE(publicLine.endsWith('\n') && publicLine.count('\n') == 1);
    QList<QByteArray> keys;
    QString bad;
    ASSERT_TRUE(ParseTrustedKeys(QString::fromLatin1(publicLine), keys, bad));
    // A second pair under the same name would lose the first private key.
    EXPECT_EQ(RunPublisher({QStringLiteral("--nuove-chiavi"), prefix}).ExitCode, 1);

    // Signs with serial 12 and 10 days of validity.
    const TRun run = RunPublisher({QStringLiteral("--chiave-privata"),
                                   prefix + QStringLiteral(".key"), QStringLiteral("--serie"),
                                   QStringLiteral("12"), QStringLiteral("--validita-giorni"),
                                   QStringLiteral("10"), Program, Publication});
    ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    const QByteArray manifest = ReadFile(Publication + QStringLiteral("/elencofile.txt"));
    // The signature file sits beside the manifest with ".firma" appended. It is checked against
    // the generated public key, the current time and 12.
    const TPublicationCheck check = CheckSignedPublication(
        ReadFile(Publication + QStringLiteral("/elencofile.txt.firma")), keys, UtcSecondsNow(), 12);
    ASSERT_TRUE(check.Ok()) << check.Message.toStdString();
    const TSignedPublication& signedList = check.Publication;
    EXPECT_TRUE(ManifestMatches(signedList, manifest));
    EXPECT_EQ(signedList.Serial, 12u);
    // Ten days of validity is 864000 seconds from issue to expiry, and the issue time must be
    // within 10 minutes of now.
    EXPECT_EQ(signedList.ExpiresUtc - signedList.IssuedUtc, 10 * 86400);
    EXPECT_LE(std::abs(signedList.IssuedUtc - UtcSecondsNow()), 600);

    // Every file line of the manifest, by its name as written there, is described exactly.
    const QStringList lines = ReadManifestLines(manifest);
    // One header line plus one line per file.
    ASSERT_EQ(lines.size(), int(files.size()) + 1);
    ASSERT_EQ(signedList.Files.size(), int(files.size()));
    for (const auto& [name, file] : signedList.Files) {
        // Each signed name, followed by a tab, occurs on exactly one manifest line.
        EXPECT_EQ(lines.filter(name + QLatin1Char('\t')).size(), 1) << name.toStdString();
        // Signed names keep the manifest's form, with backslashes and "&" written as "&amp;". Both
        // are undone to find the source file, so "sub dir\R&amp;D è.dll" becomes "sub dir/R&D
        // è.dll".
        const QString relative = QString(name)
                                     .replace(QLatin1Char('\\'), QLatin1Char('/'))
                                     .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        ASSERT_EQ(files.count(relative), 1u) << relative.toStdString();
        const QByteArray& bytes = files.at(relative);
        EXPECT_EQ(file.Size, bytes.size());
        EXPECT_EQ(file.Sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        // The compressed size is that of the published .gzip copy.
        EXPECT_EQ(
            file.CompressedSize,
            QFileInfo(Publication + QLatin1Char('/') + relative + QStringLiteral(".gzip")).size());
    }
}

TEST_F(PublisherToolTest, RefusesToSignWithoutASerialOrWithSomethingThatIsNotAKey)
{
    Folder.WriteFile(QStringLiteral("program/a.txt"), "a");
    // A file that exists but holds text that is not a private key.
    const QString notAKey = Folder.WriteFile(QStringLiteral("keys/not.key"), "not a key");
    // Signing with a key but no serial gives exit code 2; with a serial given, the unusable key
    // gives 1.
    const struct
    {
        QStringList Arguments;
        int ExitCode;
    } cases[] = {
        {{QStringLiteral("--chiave-privata"), notAKey, Program, Publication}, 2},
        {{QStringLiteral("--chiave-privata"), notAKey, QStringLiteral("--serie"),
          QStringLiteral("3"), Program, Publication},
         1},
    };
    for (const auto& c : cases) {
        const TRun run = RunPublisher(c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(run.Errors.isEmpty());
        // No manifest may be written in either case.
        EXPECT_FALSE(QFileInfo::exists(Publication + QStringLiteral("/elencofile.txt")));
    }
}

} // namespace
