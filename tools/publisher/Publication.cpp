/*
 * Builds an update publication from a program folder. Publish checks the options, walks the
 * folder's files in sorted order and lets PublishFile write each gzip copy, returning its manifest
 * line while collecting sizes and SHA-256 digests into a TSignedPublication. It then writes the
 * manifest, a header line and one tab-separated line per file with CRLF line ends after a UTF-8
 * byte-order mark, and, when a key is given, signs the manifest's exact bytes. Dates and times are
 * cut to whole seconds throughout.
 */
#include "Publication.h"

#include "GzipWriter.h"
#include "base/Sha256.h"
#include "files/WholeFile.h"
#include "net/Ed25519.h"
#include "net/SignedPublication.h"
#include "platform/FileTimes.h"
#include "update/UpdateManifest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

const QLatin1Char Tab('\t');
const QLatin1String LineEnd("\r\n");

// The time of day cut to whole seconds, so the installed copy's time matches exactly.
TDateTime WholeSeconds(TDateTime value)
{
    // The value is in days; seconds are floored after adding 1e-6, so a time stored as
    // 43199.9999999 seconds gives 43200, not 43199.
    return std::floor(value * 86400.0 + 1e-6) / 86400.0;
}

// Blanks instead of the characters that would break the header's fields or lines.
QString FieldText(const QString& text)
{
    QString field = text;
    for (QChar& c : field) {
        // Tab, CR and LF all fall below 32, so they become blanks too.
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    }
    return field;
}

QStringList ProgramFiles(const QString& folder)
{
    QStringList names;
    // Absolute on both sides: relativeFilePath leaves a relative name as it is.
    const QDir root(QFileInfo(folder).absoluteFilePath());
    // Hidden files and every sub-folder are included.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << root.relativeFilePath(it.next());
    // Sorting keeps the manifest's order the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray ReadPrivateKey(const QString& path)
{
    QFile file(path);
    // An unreadable file gives empty bytes instead of an error; CheckSigningOptions then reports a
    // key file from which no public key comes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString CheckSigningOptions(const TPublishOptions& options)
{
    // Without a key the serial and the validity are not checked at all.
    if (options.PrivateKeyFile.isEmpty())
        return {};
    if (Ed25519PublicKeyOf(ReadPrivateKey(options.PrivateKeyFile)).isEmpty())
        return QStringLiteral("\"%1\" is not an Ed25519 private key in PEM")
            .arg(options.PrivateKeyFile);
    if (options.ValidityDays < 1)
        return QStringLiteral("the validity must be at least one day");
    // Clients read at most 18 digits.
    if (options.Serial > 999999999999999999ull)
        return QStringLiteral("the serial must have at most 18 digits");
    return {};
}

QString CheckOptions(const TPublishOptions& options)
{
    const QString signing = CheckSigningOptions(options);
    if (!signing.isEmpty())
        return signing;
    static const QRegularExpression Ymd(QStringLiteral("^\\d{8}$"));
    if (!options.PublicationDate.isEmpty() && !Ymd.match(options.PublicationDate).hasMatch())
        return QStringLiteral("the publication date must be written yyyymmdd");
    const QFileInfo program(options.ProgramFolder);
    if (!program.isDir())
        return QStringLiteral("the program folder \"%1\" does not exist")
            .arg(options.ProgramFolder);
    // The trailing slash keeps siblings apart: "/a/prog/" is not a prefix of "/a/program2/".
    // Nesting is refused both ways.
    const QString source = program.canonicalFilePath() + QLatin1Char('/');
    const QString target =
        QFileInfo(options.PublicationFolder).absoluteFilePath() + QLatin1Char('/');
    if (target.startsWith(source) || source.startsWith(target))
        return QStringLiteral("the publication folder must lie outside the program folder");
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(options.PublicationFolder))
        return QStringLiteral("cannot create \"%1\"").arg(options.PublicationFolder);
    return {};
}

QString PublishFile(const TPublishOptions& options, const QString& relative, QString& line,
                    TSignedPublication& publication)
{
    if (relative.contains(QLatin1Char('\\')))
        return QStringLiteral("\"%1\": a backslash in a name would read as a folder").arg(relative);
    const QString source = options.ProgramFolder + QLatin1Char('/') + relative;
    const QString target =
        options.PublicationFolder + QLatin1Char('/') + relative + QStringLiteral(".gzip");
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return QStringLiteral("cannot create the folder of \"%1\"").arg(target);
    const TGzipResult gzip = WriteGzipCopy(source, target);
    if (!gzip.Ok)
        return gzip.Error;
    const QString name = ManifestName(relative);
    // The manifest line carries the source's last-write time and the MD5 of its uncompressed
    // bytes.
    line = ManifestFileLine(name, PlatformGetFileLastWriteTime(source), gzip.Md5);
    // The signed entry keeps the compressed size, the uncompressed size and the SHA-256 of the
    // uncompressed bytes.
    publication.Files.append({name, TSignedFile{gzip.CompressedSize, gzip.Size, gzip.Sha256}});
    return {};
}

// Empty when written, otherwise why not.
QString WriteFileText(const QString& path, const QByteArray& bytes)
{
    QString error;
    WriteWholeFile(path, bytes, &error);
    return error;
}

// The key file is read again; expiry is ValidityDays × 86400 seconds after issue, e.g. 30 days
// gives 2592000. The manifest size and SHA-256 cover the exact bytes written, byte-order mark
// included.
QString WriteSignature(const TPublishOptions& options, const QString& manifestPath,
                       const QByteArray& manifest, TSignedPublication& publication)
{
    const QByteArray privateKey = ReadPrivateKey(options.PrivateKeyFile);
    publication.PublicKey = Ed25519PublicKeyOf(privateKey);
    publication.Serial = options.Serial;
    publication.IssuedUtc = UtcSecondsNow();
    publication.ExpiresUtc = publication.IssuedUtc + qint64(options.ValidityDays) * 86400;
    publication.ManifestSize = manifest.size();
    publication.ManifestSha256 = TSha256::HexOf(manifest);
    const QByteArray body = SignedPublicationBody(publication);
    const QByteArray signature = SignEd25519(privateKey, body);
    if (signature.isEmpty())
        return QStringLiteral("signing with \"%1\" failed").arg(options.PrivateKeyFile);
    return WriteFileText(manifestPath + SignatureFileSuffix,
                         SignedPublicationText(body, signature));
}

} // namespace

QString YmdText(TDateTime value)
{
    const TDateParts date = DecodeDate(WholeSeconds(value));
    return QStringLiteral("%1%2%3")
        .arg(date.Year, 4, 10, QLatin1Char('0'))
        .arg(date.Month, 2, 10, QLatin1Char('0'))
        .arg(date.Day, 2, 10, QLatin1Char('0'));
}

QString HmsText(TDateTime value)
{
    const TTimeParts time = DecodeTime(WholeSeconds(value));
    return QStringLiteral("%1%2%3")
        .arg(time.Hour, 2, 10, QLatin1Char('0'))
        .arg(time.Minute, 2, 10, QLatin1Char('0'))
        .arg(time.Second, 2, 10, QLatin1Char('0'));
}

// For example "sub/a&b.dll" becomes "sub\a&amp;b.dll", and a tab inside a name becomes "&#9;".
QString ManifestName(const QString& relativePath)
{
    QString name;
    for (const QChar c : relativePath) {
        if (c == QLatin1Char('/'))
            name += QLatin1Char('\\');
        else if (c == QLatin1Char('&'))
            name += QStringLiteral("&amp;");
        else if (c.unicode() < 32)
            name += QStringLiteral("&#%1;").arg(c.unicode());
        else
            name += c;
    }
    return name;
}

QString ManifestHeaderLine(const QString& publicationDate, TDateTime now, int fileCount,
                           const QString& note)
{
    // A given date is used as passed, CheckOptions having required eight digits; an empty one
    // takes today's date from now.
    const QString date = publicationDate.isEmpty() ? YmdText(now) : publicationDate;
    QStringList fields{FieldText(date), ManifestHeaderMarker, HmsText(now),
                       QString::number(fileCount)};
    // A note of blanks only is left out; any other note is kept untrimmed, its control characters
    // blanked.
    if (!note.trimmed().isEmpty())
        fields << FieldText(note);
    return fields.join(Tab);
}

QString ManifestFileLine(const QString& name, TDateTime published, const QByteArray& md5)
{
    return QStringList{name, YmdText(published), HmsText(published), QString::fromLatin1(md5)}.join(
        Tab);
}

// A failing file stops the run at once: copies already written stay, but no manifest is written
// for them.
TPublishResult Publish(const TPublishOptions& options)
{
    TPublishResult result;
    result.Error = CheckOptions(options);
    if (!result.Error.isEmpty())
        return result;
    QStringList lines;
    TSignedPublication publication;
    for (const QString& relative : ProgramFiles(options.ProgramFolder)) {
        QString line;
        result.Error = PublishFile(options, relative, line, publication);
        if (!result.Error.isEmpty())
            return result;
        lines << line;
    }
    result.FileCount = int(lines.size());
    // The header goes first but is built last, once the file count is known.
    lines.prepend(
        ManifestHeaderLine(options.PublicationDate, Now(), result.FileCount, options.Note));
    const QString manifestPath = options.PublicationFolder + QLatin1Char('/') + ManifestFileName;
    const QByteArray manifest =
        QByteArray("\xEF\xBB\xBF") + (lines.join(LineEnd) + LineEnd).toUtf8();
    result.Error = WriteFileText(manifestPath, manifest);
    // The signature is written only after the manifest itself has been written.
    if (result.Error.isEmpty() && !options.PrivateKeyFile.isEmpty())
        result.Error = WriteSignature(options, manifestPath, manifest, publication);
    result.Ok = result.Error.isEmpty();
    return result;
}

QString MakeKeyPair(const QString& prefix)
{
    const QString privatePath = prefix + QStringLiteral(".key");
    const QString publicPath = prefix + QStringLiteral(".pub");
    // Either file existing stops the run before a key is made.
    for (const QString& path : {privatePath, publicPath}) {
        if (QFileInfo::exists(path))
            return QStringLiteral("\"%1\" exists already").arg(path);
    }
    const TEd25519KeyPair pair = GenerateEd25519KeyPair();
    if (pair.PrivateKeyPem.isEmpty())
        return QStringLiteral("no key could be made");
    QSaveFile file(privatePath);
    // Owner-only permissions are set before any key bytes are written.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(pair.PrivateKeyPem) != pair.PrivateKeyPem.size() || !file.flush() ||
        !file.commit()) {
        file.cancelWriting();
        return privatePath + QStringLiteral(": ") + file.errorString();
    }
    // The public key goes on one line of Base64 with a closing line end.
    return WriteFileText(publicPath, pair.PublicKey.toBase64() + '\n');
}
