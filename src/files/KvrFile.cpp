/*
 * File operations that expand path macros before reaching the platform layer, plus text helpers
 * for clean names, readable sizes and numbered file names. WriteAllText turns text into CR LF
 * lines in the chosen encoding, optionally preceded by a byte-order mark, and hands the bytes to
 * WriteWholeFile. NomeFileProgressivo strips an existing "_<hex>" suffix, probes the file system
 * for the highest taken number and builds the next name.
 */
#include "files/KvrFile.h"

#include "base/DebugTrace.h"
#include "base/FormatSettings.h"
#include "base/TextCodec.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "config/PathMacros.h"
#include "files/IOUtils.h"
#include "files/WholeFile.h"
#include "platform/FileAttributes.h"
#include "platform/FileMove.h"
#include "platform/FileProbes.h"
#include "platform/FileTimes.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <sys/stat.h>

#include <cmath>

namespace {

QString ForbiddenNameChars()
{
    QString chars = QStringLiteral("\\/:?*\"!$%<>|'^@\u00B0\u00A3&{}[]#\u00A7");
    // Every control character from code 1 to 31 is forbidden too.
    for (char16_t code = 1; code <= 31; ++code)
        chars += QChar(code);
    return chars;
}

QByteArray ByteOrderMark(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf8:
        return QByteArrayLiteral("\xEF\xBB\xBF");
    case TTextEncoding::Utf16LE:
        return QByteArrayLiteral("\xFF\xFE");
    case TTextEncoding::Utf16BE:
        return QByteArrayLiteral("\xFE\xFF");
    case TTextEncoding::Ansi:
        break;
    }
    // Ansi has no byte-order mark, so nothing is prepended for it.
    return {};
}

QByteArray Encode(const QString& text, TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf8:
        return text.toUtf8();
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE: {
        QStringEncoder encoder(encoding == TTextEncoding::Utf16LE ? QStringConverter::Utf16LE
                                                                  : QStringConverter::Utf16BE);
        return encoder.encode(text);
    }
    case TTextEncoding::Ansi:
        break;
    }
    // Ansi, the only case left, goes through the code-page encoder.
    return EncodeAnsi(text);
}

QByteArray TextFileBytes(const QString& contents, TTextEncoding encoding, bool withBom)
{
    QString text;
    for (const QString& line : SplitLines(contents))
        text += line + QStringLiteral("\r\n");
    return (withBom ? ByteOrderMark(encoding) : QByteArray()) + Encode(text, encoding);
}

QString UnitLabel(int unit)
{
    switch (unit) {
    case 1:
        return _("Kb| kilobytes for GetPrettyFileSize");
    case 2:
        return _("Mb| megabytes for GetPrettyFileSize");
    case 3:
        return _("Gb| gigabytes for GetPrettyFileSize");
    }
    // Unit 0, and any value other than 1 to 3, gets the bytes label.
    return _("b| bytes for GetPrettyFileSize");
}

// The ",0.0" number format: grouped thousands, exactly one decimal, rounded.
QString FormatOneDecimal(double value)
{
    const TFormatSettings& settings = FormatSettings();
    // Rounds to tenths first, so 9.76 becomes 98 tenths, written as "9", separator, "8". For
    // 12345.0 the whole part "12345" gets a separator inserted every three digits from the right,
    // giving "12", separator, "345".
    const qint64 tenths = std::llround(value * 10);
    QString whole = QString::number(tenths / 10);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, settings.ThousandSeparator);
    return whole + settings.DecimalSeparator + QString::number(tenths % 10);
}

QString HexNumber(int n, int digits)
{
    // Upper-case hex padded with zeros to the given digits; a longer number is kept whole.
    return QString::number(n, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// The extension starts at the last "." of the name part, the "." included.
QString ExtensionOf(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name before the last "/" does not count; with no dot both indexes are -1
    // and the answer is empty.
    return dot > path.lastIndexOf(QLatin1Char('/')) ? path.mid(dot) : QString();
}

QString WithoutNumber(const QString& base, int digits)
{
    const qsizetype suffix = digits + 1;
    // With digits 3, "log_00A" loses its "_00A" and becomes "log". A base that is too short, has
    // no "_" at that place or ends in non-hex characters is kept as it is.
    if (base.size() < suffix || base.at(base.size() - suffix) != QLatin1Char('_') ||
        !IsAllHexDigits(base.right(digits)))
        return base;
    return base.left(base.size() - suffix);
}

// Jumps ahead by ten while names are taken, then walks back to the last taken one.
int LastTakenNumber(const QString& base, const QString& ext, int digits)
{
    // With _001 to _004 present, 1 exists so n jumps to 11. 11 is missing, so growing stops and n
    // goes back to 10, then 9, and so on until 4 is found and returned. With _001 missing, n falls
    // to 0 and 0 is returned.
    int n = 1;
    bool growing = true;
    for (;;) {
        const bool exists =
            PlatformFileExists(base + QLatin1Char('_') + HexNumber(n, digits) + ext);
        if (exists && growing)
            n += 10;
        if (growing && !exists)
            growing = false;
        if (!growing && exists)
            break;
        if (!growing && !exists)
            n -= 1;
        if (n == 0)
            break;
    }
    return n;
}

} // namespace

QString TKvrFile::PulisciNomeFile(const QString& nomefile, bool anchespazi,
                                  const QString& AltriCaratteriDaTogliere)
{
    QString chars = ForbiddenNameChars();
    if (anchespazi)
        chars += QLatin1Char(' ');
    return RemoveChars(nomefile, chars + AltriCaratteriDaTogliere);
}

bool TKvrFile::RenameFile(const QString& OldName, const QString& NewName)
{
    return PlatformMoveFile(ExpandPathMacros(OldName), ExpandPathMacros(NewName));
}

bool TKvrFile::DeleteFile(const QString& FileName)
{
    const QString name = ExpandPathMacros(FileName);
    // A missing file gives false without trying the removal.
    return PlatformFileExists(name) && QFile::remove(name);
}

bool TKvrFile::Exists(const QString& Name)
{
    return PlatformFileExists(ExpandPathMacros(Name));
}

qint64 TKvrFile::GetFileSize(const QString& FileName)
{
    struct stat info = {};
    const QByteArray name = QFile::encodeName(ExpandPathMacros(FileName));
    // Folders and other entries that are not regular files also give -1.
    if (name.isEmpty() || ::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return info.st_size;
}

TDateTime TKvrFile::FileDateTime(const QString& FileName)
{
    return FileLastWriteTime(ExpandPathMacros(FileName));
}

bool TKvrFile::WriteAllText(const QString& FileNameWithPath, const QString& Contents,
                            TSetOptionsWriteText Options, std::optional<TTextEncoding> Encoding)
{
    const QString name = ExpandPathMacros(FileNameWithPath);
    if (name.isEmpty())
        return false;
    const QString folder = FolderOfPath(name);
    // The folder is created only when CreatePath asks for it; the second check then refuses a
    // folder that still does not exist.
    if (!folder.isEmpty() && !PlatformDirectoryExists(folder) &&
        Options.Contains(TOptionsWriteText::CreatePath))
        QDir().mkpath(folder);
    if (!folder.isEmpty() && !PlatformDirectoryExists(folder)) {
        DebugTrace(QStringLiteral("percorso inesistente o non accessibile: ") + folder);
        return false;
    }
    // Without Overwrite an existing file is left alone and false is returned.
    if (!Options.Contains(TOptionsWriteText::Overwrite) && PlatformFileExists(name)) {
        DebugTrace(QStringLiteral("già esistente e richiesto di non sovrascrivere: ") + name);
        return false;
    }
    const TTextEncoding encoding = Encoding.value_or(TTextEncoding::Ansi);
    return WriteWholeFile(
        name, TextFileBytes(Contents, encoding, Options.Contains(TOptionsWriteText::WriteBOM)));
}

QString TKvrFile::GetPrettyFileSize(qint64 filesize)
{
    const QString blank = QStringLiteral(" ");
    // Up to 9999 bytes the exact count is shown; up to 10485760 (10 MiB) the size is given in
    // kilobytes, up to 10 GiB in megabytes, and above that in gigabytes. 10000 bytes is 9.765 Kb,
    // shown with one decimal as 9.8.
    if (filesize <= 9999)
        return QString::number(filesize) + blank + UnitLabel(0);
    if (filesize <= 10485760)
        return FormatOneDecimal(filesize / 1024.0) + blank + UnitLabel(1);
    if (filesize <= 10737418240LL)
        return FormatOneDecimal(filesize / 1024.0 / 1024.0) + blank + UnitLabel(2);
    return FormatOneDecimal(filesize / 1024.0 / 1024.0 / 1024.0) + blank + UnitLabel(3);
}

QString TKvrFile::NomeFileProgressivo(const QString& nomefile, quint8 ncifre)
{
    const QString name = ExpandPathMacros(nomefile);
    const QString ext = ExtensionOf(name);
    QString base = name.left(name.size() - ext.size());
    // The number suffix is stripped only when the name has an extension.
    if (!ext.isEmpty())
        base = WithoutNumber(base, ncifre);
    const int next = LastTakenNumber(base, ext, ncifre) + 1;
    // For "a/b.log" with b_001.log taken and ncifre 3, the answer is "a/b_002.log".
    return base + QLatin1Char('_') + HexNumber(next, ncifre) + ext;
}

bool TKvrFile::IsReadable(const QString& fName)
{
    return PlatformCanOpenForReading(ExpandPathMacros(fName));
}

bool TKvrFile::IsWritable(const QString& fName)
{
    // Writable here means the file can be opened exclusively.
    return PlatformCanOpenExclusively(ExpandPathMacros(fName));
}
