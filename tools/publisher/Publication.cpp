#include "Publication.h"

#include "GzipWriter.h"
#include "app/UpdateManifest.h"
#include "platform/FileTimes.h"

#include <QDir>
#include <QDirIterator>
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
    return std::floor(value * 86400.0 + 1e-6) / 86400.0;
}

// Blanks instead of the characters that would break the header's fields or lines.
QString FieldText(const QString& text)
{
    QString field = text;
    for (QChar& c : field) {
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
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << root.relativeFilePath(it.next());
    std::sort(names.begin(), names.end());
    return names;
}

QString CheckOptions(const TPublishOptions& options)
{
    static const QRegularExpression Ymd(QStringLiteral("^\\d{8}$"));
    if (!options.PublicationDate.isEmpty() && !Ymd.match(options.PublicationDate).hasMatch())
        return QStringLiteral("the publication date must be written yyyymmdd");
    const QFileInfo program(options.ProgramFolder);
    if (!program.isDir())
        return QStringLiteral("the program folder \"%1\" does not exist")
            .arg(options.ProgramFolder);
    const QString source = program.canonicalFilePath() + QLatin1Char('/');
    const QString target =
        QFileInfo(options.PublicationFolder).absoluteFilePath() + QLatin1Char('/');
    if (target.startsWith(source) || source.startsWith(target))
        return QStringLiteral("the publication folder must lie outside the program folder");
    if (!QDir().mkpath(options.PublicationFolder))
        return QStringLiteral("cannot create \"%1\"").arg(options.PublicationFolder);
    return {};
}

QString PublishFile(const TPublishOptions& options, const QString& relative, QString& line)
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
    line = ManifestFileLine(ManifestName(relative), PlatformGetFileLastWriteTime(source), gzip.Md5);
    return {};
}

QString WriteManifest(const QString& path, const QString& text)
{
    QSaveFile file(path);
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        file.cancelWriting();
        return path + QStringLiteral(": ") + file.errorString();
    }
    return {};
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
    const QString date = publicationDate.isEmpty() ? YmdText(now) : publicationDate;
    QStringList fields{FieldText(date), ManifestHeaderMarker, HmsText(now),
                       QString::number(fileCount)};
    if (!note.trimmed().isEmpty())
        fields << FieldText(note);
    return fields.join(Tab);
}

QString ManifestFileLine(const QString& name, TDateTime published, const QByteArray& md5)
{
    return QStringList{name, YmdText(published), HmsText(published), QString::fromLatin1(md5)}.join(
        Tab);
}

TPublishResult Publish(const TPublishOptions& options)
{
    TPublishResult result;
    result.Error = CheckOptions(options);
    if (!result.Error.isEmpty())
        return result;
    QStringList lines;
    for (const QString& relative : ProgramFiles(options.ProgramFolder)) {
        QString line;
        result.Error = PublishFile(options, relative, line);
        if (!result.Error.isEmpty())
            return result;
        lines << line;
    }
    result.FileCount = int(lines.size());
    lines.prepend(
        ManifestHeaderLine(options.PublicationDate, Now(), result.FileCount, options.Note));
    result.Error = WriteManifest(options.PublicationFolder + QLatin1Char('/') + ManifestFileName,
                                 lines.join(LineEnd) + LineEnd);
    result.Ok = result.Error.isEmpty();
    return result;
}
