/*
 * Converts configuration values to and from the "CRIPT2:" form. Enciphering builds a framed text:
 * two filler characters, the text, a tab, then up to six padding characters. It encodes that text
 * to ANSI bytes and runs a self-keyed byte stream over them. It then Base64-encodes the result and
 * writes each Base64 byte as two uppercase hex digits, XORed alternately with the two key
 * characters. Deciphering undoes each step, drops the filler and keeps what lies before the first
 * tab. A malformed value traces a reason and answers empty text.
 */
#include "config/ConfigCipher.h"

#include "base/DebugTrace.h"
#include "base/TextCodec.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <optional>

namespace {

// Matched without regard to case when deciphering, and written as is when enciphering.
const QLatin1String Prefix("CRIPT2:");
// Neither key character turns the stand-in 32 of a bad hexadecimal pair into a Base64
// character, so such a pair always makes the value undecipherable.
constexpr char16_t HexKey[2] = {u'#', u'7'};
constexpr quint32 StreamStart = 61;
constexpr quint32 StreamMultiplier = 47;
constexpr quint32 StreamAddend = 8123;
constexpr int FillerLength = 2;
constexpr int MaxPaddingLength = 6;
const QLatin1Char Separator('\t');

int HexDigit(QChar c)
{
    const char16_t code = c.unicode();
    if (code >= u'0' && code <= u'9')
        return code - u'0';
    if (code >= u'a' && code <= u'f')
        return code - u'a' + 10;
    if (code >= u'A' && code <= u'F')
        return code - u'A' + 10;
    return -1;
}

int PairValue(QChar high, QChar low)
{
    const int h = HexDigit(high);
    const int l = HexDigit(low);
    return h < 0 || l < 0 ? 32 : h * 16 + l;
}

QString FromKeyedHex(QStringView hex)
{
    QString text;
    // i + 1 < size stops at the last whole pair, so an odd trailing digit is ignored; pair n uses
    // key character n % 2.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int value = PairValue(hex[i], hex[i + 1]) ^ HexKey[(i / 2) % 2];
        text += QChar(static_cast<char16_t>(value & 0xFF));
    }
    return text;
}

QString ToKeyedHex(const QByteArray& base64)
{
    QString hex;
    for (qsizetype i = 0; i < base64.size(); ++i) {
        // Base64 output is ASCII, so the XOR stays within one byte; rightJustified keeps a leading
        // zero, e.g. 0x0A becomes "0A", so each byte takes exactly two digits.
        const int value = (static_cast<unsigned char>(base64[i]) ^ HexKey[i % 2]) & 0xFF;
        hex += QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return hex;
}

// The key runs on the enciphered bytes, so both directions feed it the same sequence.
QByteArray StreamCipher(const QByteArray& input, bool decipher)
{
    QByteArray output(input.size(), '\0');
    quint32 key = StreamStart;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const auto in = static_cast<unsigned char>(input[i]);
        // The key byte is bits 8 to 15 of the 32-bit state, whose arithmetic wraps modulo 2^32.
        const auto out = static_cast<unsigned char>(in ^ ((key >> 8) & 0xFF));
        output[i] = static_cast<char>(out);
        // Chaining on the enciphered byte means a change in one byte alters every key byte after
        // it, so the random filler at the front makes each enciphering differ from the start.
        key = (key + (decipher ? in : out)) * StreamMultiplier + StreamAddend;
    }
    return output;
}

std::optional<QByteArray> StrictBase64(const QByteArray& text)
{
    // A length that is not a multiple of four is refused outright, and the abort flag makes any
    // character outside the alphabet fail instead of being skipped.
    if (text.size() % 4 != 0)
        return std::nullopt;
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

QString FailedValue(const QString& reason)
{
    DebugTrace(QStringLiteral("** ") + reason);
    return {};
}

QString RandomPrintable(int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(static_cast<char16_t>(QRandomGenerator::system()->bounded(33, 127)));
    return text;
}

bool CanCarry(const QString& plain)
{
    // The ANSI round trip rejects characters the code page cannot hold; a tab in the text would
    // end it early when deciphered.
    return !plain.contains(Separator) && !plain.contains(QLatin1Char('\r')) &&
           !plain.contains(QLatin1Char('\n')) && DecodeAnsi(EncodeAnsi(plain)) == plain;
}

} // namespace

QString DecryptConfigValue(const QString& value)
{
    // Without the prefix the value counts as plain text and comes back unchanged.
    if (!value.startsWith(Prefix, Qt::CaseInsensitive))
        return value;
    const QByteArray base64 = EncodeAnsi(FromKeyedHex(QStringView(value).mid(Prefix.size())));
    const std::optional<QByteArray> enciphered = StrictBase64(base64);
    if (!enciphered)
        return FailedValue(QStringLiteral("Testo Base64 non valido"));
    // The filler is dropped by position; the first tab after it ends the text, so padding of any
    // length is discarded.
    const QString plain = DecodeAnsi(StreamCipher(*enciphered, true)).mid(FillerLength);
    const qsizetype tab = plain.indexOf(Separator);
    if (tab < 0)
        return FailedValue(QStringLiteral("Testo decifrato senza separatore"));
    return plain.left(tab);
}

QString EncryptConfigValue(const QString& plain)
{
    // bounded(7) gives a padding length of 0 to 6, so the same text enciphers to different
    // lengths.
    const int padding = static_cast<int>(QRandomGenerator::system()->bounded(MaxPaddingLength + 1));
    return EncryptConfigValueWith(plain, RandomPrintable(FillerLength), RandomPrintable(padding));
}

QString EncryptConfigValueWith(const QString& plain, const QString& filler, const QString& tail)
{
    if (!CanCarry(plain) || !CanCarry(filler) || !CanCarry(tail) || filler.size() != FillerLength ||
        tail.size() > MaxPaddingLength)
        return {};
    // For plain "ab", filler "xy" and tail "z", the framed text is "xyab\tz": six bytes, which
    // give eight Base64 characters and sixteen hex digits.
    const QString framed = filler + plain + Separator + tail;
    const QByteArray enciphered = StreamCipher(EncodeAnsi(framed), false);
    return Prefix + ToKeyedHex(enciphered.toBase64());
}
