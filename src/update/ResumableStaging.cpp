#include "update/ResumableStaging.h"

#include "base/DebugTrace.h"
#include "files/IOUtils.h"
#include "files/KvrDirectory.h"
#include "files/KvrFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

const QLatin1String RecordSuffix(".resume");
const QLatin1String CopySuffix(".gzip");

QString RecordPath(const QString& compressed)
{
    return compressed + RecordSuffix;
}

// Another user could have made the folder first (the temporary folder may be shared): writing
// through a link of theirs, or into a folder they own, is not safe.
bool IsOwnFolder(const QString& folder, const QString& ownFolder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return TKvrDirectory::ForceDirectories(folder);
    return info.isDir() && !info.isSymLink() && info.ownerId() == QFileInfo(ownFolder).ownerId();
}

// A copy is kept only with its record, a record only with its copy; anything else is not ours.
bool IsContinuable(const std::filesystem::path& path)
{
    const QString name = QFile::decodeName(QByteArray::fromStdString(path.string()));
    if (name.endsWith(CopySuffix))
        return QFileInfo(RecordPath(name)).isFile();
    if (name.endsWith(CopySuffix + RecordSuffix))
        return QFileInfo(name.chopped(RecordSuffix.size())).isFile();
    return false;
}

void KeepOnlyContinuable(const QString& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> doomed;
    // Links are never followed: one pointing elsewhere is removed as a link.
    for (fs::recursive_directory_iterator it(QFile::encodeName(folder).toStdString(), error), end;
         !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (fs::is_directory(status))
            continue;
        if (!fs::is_regular_file(status) || !IsContinuable(it->path()))
            doomed.push_back(it->path());
    }
    for (const fs::path& path : doomed) {
        DebugTrace(QStringLiteral("> rimosso \"%1\": non può essere ripreso")
                       .arg(QFile::decodeName(QByteArray::fromStdString(path.string()))));
        fs::remove(path, error);
    }
}

bool ReadRecord(const QString& compressed, TPartialDownload& record)
{
    QFile file(RecordPath(compressed));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024)
        return false;
    bool sized = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == "url")
            record.Url = QString::fromUtf8(value);
        else if (key == "if-range")
            record.IfRange = value;
        else if (key == "signed-size")
            record.SignedSize = value.toLongLong(&sized);
    }
    return sized && !record.Url.isEmpty() && !record.IfRange.isEmpty();
}

} // namespace

TStagingFolders RunStagingFolders(const TStagingFolders& instance, const QString& serverDir)
{
    const QByteArray digest =
        QCryptographicHash::hash(serverDir.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return {QFileInfo(FolderWithoutDelimiter(instance.Compressed)).path() + QStringLiteral("/LZ-") +
                QString::fromLatin1(digest),
            instance.Decompressed};
}

QString PrepareRunStagingFolders(const TStagingFolders& run)
{
    if (!RecreateStagingFolder(run.Decompressed))
        return run.Decompressed;
    if (!IsOwnFolder(run.Compressed, run.Decompressed))
        return run.Compressed;
    KeepOnlyContinuable(run.Compressed);
    return QString();
}

qint64 ContinuableBytes(const QString& compressed, const TPartialDownload& download,
                        QByteArray& ifRange)
{
    TPartialDownload record;
    const qint64 held = TKvrFile::GetFileSize(compressed);
    const bool matches = ReadRecord(compressed, record) && record.Url == download.Url &&
                         record.SignedSize == download.SignedSize && held > 0 &&
                         (download.SignedSize < 0 || held < download.SignedSize);
    if (!matches) {
        RemovePartialDownload(compressed);
        return 0;
    }
    ifRange = record.IfRange;
    return held;
}

void RecordPartialDownload(const QString& compressed, const TPartialDownload& download)
{
    if (download.IfRange.isEmpty() || download.IfRange.contains('\n')) {
        ForgetPartialRecord(compressed);
        return;
    }
    // Every download of a run writes one, so it is neither synced nor renamed into place: a
    // record torn by a crash names another address, validator or size, and then the copy is
    // removed or the server sends it whole, never continued wrongly.
    QFile file(RecordPath(compressed));
    const QByteArray record = "url=" + download.Url.toUtf8() + "\nif-range=" + download.IfRange +
                              "\nsigned-size=" + QByteArray::number(download.SignedSize) + '\n';
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(record) != record.size() || !file.flush())
        ForgetPartialRecord(compressed);
}

void ForgetPartialRecord(const QString& compressed)
{
    QFile::remove(RecordPath(compressed));
}

void RemovePartialDownload(const QString& compressed)
{
    ForgetPartialRecord(compressed);
    QFile::remove(compressed);
}
