/*
 * Text helpers for paths, plus thin wrappers over platform calls for the program's own location,
 * file times, write-failure wording and folder checks. The two Extract functions split at any of
 * three delimiters, while FolderOfPath and the functions built on it split only at "/".
 */
#include "files/IOUtils.h"

#include "base/TextUtils.h"
#include "base/Translate.h"
#include "platform/DiskSpace.h"
#include "platform/FileAttributes.h"
#include "platform/FileProbes.h"
#include "platform/FileTimes.h"
#include "platform/SystemInfo.h"

#include <algorithm>

namespace {

qsizetype LastDelimiter(const QString& path)
{
    // Scans from the end, so in "C:\a/b.txt" the "/" at index 4 is found; -1 when the text has
    // none of the three.
    for (qsizetype at = path.size() - 1; at >= 0; --at) {
        const QChar c = path.at(at);
        if (c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QLatin1Char('/'))
            return at;
    }
    return -1;
}

} // namespace

QString ExtractNamePart(const QString& path)
{
    // With no delimiter the -1 becomes 0, so the whole text is the name.
    return path.mid(LastDelimiter(path) + 1);
}

QString ExtractFolderPart(const QString& path, bool withDelimiter)
{
    const qsizetype at = LastDelimiter(path);
    if (at < 0)
        return {};
    return path.left(withDelimiter ? at + 1 : at);
}

QString ProgramFolder()
{
    return GetProgramFolder();
}

QString ProgramFileName(bool withExtension)
{
    const QString name = GetProgramFileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name without a dot, or whose only dot is its first character, is returned whole.
    return withExtension || dot <= 0 ? name : name.left(dot);
}

QString WindowsFolder()
{
    return QStringLiteral("/usr");
}

TDateTime FileLastWriteTime(const QString& fileName)
{
    return PlatformFileLastWriteTimeIfExists(fileName).value_or(0);
}

bool SetFileDateTime(const QString& fileName, TDateTime localTime)
{
    return PlatformCanOpenForWriting(fileName) && PlatformSetFileLastWriteTime(fileName, localTime);
}

QString FolderOfPath(const QString& path)
{
    // No "/" gives lastIndexOf -1, so left(0) returns an empty folder.
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString WriteFailureText(const QString& path, const QString& systemReason)
{
    // A nearly full disk fails the write that does not fit, whatever the few bytes left.
    constexpr qint64 FullDiskRemainder = 64 * 1024;
    const qint64 available = PlatformAvailableBytes(path);
    // A negative count skips the disk check and the system's reason is returned.
    if (available >= 0 && available < FullDiskRemainder)
        return SafeFormat(_("disco pieno in \"%s\""), {FolderWithoutDelimiter(FolderOfPath(path))});
    return systemReason;
}

bool IsNameTooLong(const QString& path)
{
    constexpr qsizetype MaxPathBytes = 4095;
    // Lengths are counted in bytes of the local 8-bit encoding, not in characters; the per-name
    // limit is asked of the file system that holds the path's folder.
    const QByteArray encoded = path.toLocal8Bit();
    if (encoded.size() > MaxPathBytes)
        return true;
    const int maxName = PlatformMaxNameLength(FolderOfPath(path));
    const QList<QByteArray> parts = encoded.split('/');
    return std::any_of(parts.cbegin(), parts.cend(),
                       [maxName](const QByteArray& part) { return part.size() > maxName; });
}

QString FolderWithoutDelimiter(const QString& folder)
{
    QString result = folder;
    // The size check keeps a lone "/" as the root; "a//" becomes "a".
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

bool FolderIsWritable(const QString& folder)
{
    return PlatformDirectoryExists(folder) &&
           PlatformProbeFolderWritable(folder, QStringLiteral("Palvorex"));
}
