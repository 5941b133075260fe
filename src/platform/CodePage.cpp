/*
 * Converts between QString and the 8-bit code page's bytes, one character per byte each way. Bytes
 * below 0x80 and from 0xA0 up keep their own code, and the 32 bytes 0x80 to 0x9F go through a
 * table; encoding searches that table backwards. Whole-file decoding picks a Unicode decoder from
 * a byte-order mark and otherwise maps byte by byte, so no input is ever rejected.
 */
#include "platform/CodePage.h"

#include <QStringDecoder>

#include <array>

namespace {

// Bytes 0x80 to 0x9F; the rest of the code page is the same as Latin-1.
constexpr std::array<char16_t, 32> HighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QChar AnsiToChar(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(HighControlRange[byte - 0x80]);
    return QChar(static_cast<char16_t>(byte));
}

int CharToAnsi(QChar c)
{
    const char16_t code = c.unicode();
    // Only codes outside the table's range pass straight through; a code from 0x80 to 0x9F or
    // above 0xFF counts only if the table holds it, found by linear search.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return code;
    for (size_t i = 0; i < HighControlRange.size(); ++i) {
        if (HighControlRange[i] == code)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

QString DecodeUnicode(const QByteArray& bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Default);
    return decoder.decode(bytes);
}

} // namespace

QString DecodeAnsi(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
        text += AnsiToChar(static_cast<unsigned char>(byte));
    return text;
}

bool TryEncodeAnsi(const QString& text, QByteArray& result)
{
    result.clear();
    result.reserve(text.size());
    bool complete = true;
    for (const QChar c : text) {
        const int code = CharToAnsi(c);
        // Once one character fails, complete stays false, but the loop goes on, so result always
        // has one byte per UTF-16 unit.
        complete = complete && code >= 0;
        result += static_cast<char>(code >= 0 ? code : '?');
    }
    return complete;
}

QByteArray EncodeAnsi(const QString& text)
{
    QByteArray result;
    // The completeness answer is dropped here: unmappable characters silently become "?".
    TryEncodeAnsi(text, result);
    return result;
}

QString DecodeTextFileBytes(const QByteArray& bytes)
{
    // The decoders skip the mark themselves.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return DecodeUnicode(bytes, QStringConverter::Utf8);
    if (bytes.startsWith("\xFF\xFE"))
        return DecodeUnicode(bytes, QStringConverter::Utf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return DecodeUnicode(bytes, QStringConverter::Utf16BE);
    // With no mark, every byte sequence decodes, so a UTF-8 file without a mark comes back as one
    // character per byte.
    return DecodeAnsi(bytes);
}
