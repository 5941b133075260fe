/*
 * Converts between bytes and text. DecodeText picks UTF-8, UTF-16 LE or UTF-16 BE from a
 * byte-order mark and otherwise uses the one-byte-per-character Windows-1252 mapping built on
 * High1252, which EncodeAnsi reverses. SplitLines then cuts decoded text at any of the three
 * line-end forms.
 */
#include "base/TextCodec.h"

#include <QStringDecoder>

#include <array>

namespace {

// 0x80..0x9F of Windows-1252; the five codes it leaves undefined map to themselves, as
// the Windows conversion does. Everything else equals Latin-1.
constexpr std::array<char16_t, 32> High1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString DecodeWith(QStringConverter::Encoding encoding, const QByteArray& bytes, int skip)
{
    // Stateless, since each call decodes one whole buffer after the mark.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder(QByteArrayView(bytes).sliced(skip));
}

char EncodeAnsiChar(QChar c)
{
    const char16_t code = c.unicode();
    // Values that Latin-1 shares with Windows-1252 pass straight through; the rest are searched in
    // the table, where position i gives the byte 0x80 + i.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return static_cast<char>(code);
    for (size_t i = 0; i < High1252.size(); ++i) {
        if (High1252[i] == code)
            return static_cast<char>(0x80 + i);
    }
    // Anything else, including each half of a surrogate pair, becomes "?".
    return '?';
}

} // namespace

QString DecodeAnsi(const QByteArray& bytes)
{
    // Exactly one character per byte: 0x80..0x9F are looked up in the table by their offset, and
    // all other bytes keep their value.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        *out++ =
            (code >= 0x80 && code <= 0x9F) ? QChar(High1252[code - 0x80]) : QChar(char16_t(code));
    }
    return text;
}

QByteArray EncodeAnsi(const QString& text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (const QChar c : text)
        *out++ = EncodeAnsiChar(c);
    return bytes;
}

QString DecodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return DecodeWith(QStringConverter::Utf8, bytes, 3);
    if (bytes.startsWith("\xFF\xFE"))
        return DecodeWith(QStringConverter::Utf16LE, bytes, 2);
    if (bytes.startsWith("\xFE\xFF"))
        return DecodeWith(QStringConverter::Utf16BE, bytes, 2);
    return DecodeAnsi(bytes);
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        // "a\r\nb\n" gives "a" and "b", since CR LF counts once and the final LF starts nothing;
        // "a\n\nb" gives "a", "" and "b".
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines << text.mid(start);
    return lines;
}
