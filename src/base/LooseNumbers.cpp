/*
 * Reads numbers out of loosely written texts. The whole text is tried strictly first; when that
 * fails, every character that cannot belong to a number is dropped and the rest is tried again.
 * Floats pass through CanonicalFloat, which checks their shape and turns the locale decimal
 * separator into ".", before std::from_chars. Integers are accumulated digit by digit with
 * overflow checks. The decimal separator is read from FormatSettings() on each call.
 */
#include "base/LooseNumbers.h"

#include "base/FormatSettings.h"
#include "base/TextUtils.h"

#include <QByteArray>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsSign(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

bool IsExponentMark(QChar c)
{
    return c == QLatin1Char('E') || c == QLatin1Char('e');
}

bool IsFloatChar(QChar c, QChar decimal)
{
    return IsDigit(c) || IsSign(c) || IsExponentMark(c) || c == decimal;
}

bool IsIntegerChar(QChar c, QChar decimal)
{
    return IsDigit(c) || IsSign(c) || c == decimal;
}

template <typename Keep> QString KeepOnly(const QString& text, Keep keep)
{
    QString result;
    for (const QChar c : text) {
        if (keep(c))
            result += c;
    }
    return result;
}

int SkipDigits(QStringView text, int i)
{
    while (i < text.size() && IsDigit(text.at(i)))
        ++i;
    return i;
}

// [sign] digits [decimal digits] [E [sign] digits], with at least one digit before the
// exponent; the answer is the text rewritten with "." for strtod, or empty when malformed.
QByteArray CanonicalFloat(QStringView text, QChar decimal)
{
    QByteArray out;
    int i = 0;
    // With "," as separator, "-1,5E3" becomes "-1.5e3". ",5" and "1," pass as ".5" and "1.", while
    // ",", "1E" and "12-34" give an empty answer.
    if (i < text.size() && IsSign(text.at(i)))
        out += static_cast<char>(text.at(i++).unicode());
    const int intStart = i;
    i = SkipDigits(text, i);
    int digits = i - intStart;
    out += text.mid(intStart, i - intStart).toLatin1();
    if (i < text.size() && text.at(i) == decimal) {
        const int fracStart = ++i;
        i = SkipDigits(text, i);
        digits += i - fracStart;
        out += '.';
        out += text.mid(fracStart, i - fracStart).toLatin1();
    }
    if (digits == 0)
        return {};
    if (i < text.size() && IsExponentMark(text.at(i))) {
        out += 'e';
        if (++i < text.size() && IsSign(text.at(i)))
            out += static_cast<char>(text.at(i++).unicode());
        const int expStart = i;
        i = SkipDigits(text, i);
        if (i == expStart)
            return {};
        out += text.mid(expStart, i - expStart).toLatin1();
    }
    return i == text.size() ? out : QByteArray();
}

// std::from_chars, unlike strtod, ignores the C library's locale (which QCoreApplication sets
// from the environment). Too small to represent reads as 0, too large as unreadable.
bool TryReadFloat(const QString& text, double& value)
{
    // Short runs of digits (the parts of a time) are the common case and need no conversion.
    const QStringView trimmed = QStringView(text).trimmed();
    // Up to nine digits always fit in an int, so such a run is summed directly.
    if (!trimmed.isEmpty() && trimmed.size() <= 9 && SkipDigits(trimmed, 0) == trimmed.size()) {
        int whole = 0;
        for (const QChar c : trimmed)
            whole = whole * 10 + (c.unicode() - '0');
        value = whole;
        return true;
    }
    QByteArray canonical = CanonicalFloat(trimmed, FormatSettings().DecimalSeparator);
    // std::from_chars does not accept a leading plus.
    if (canonical.startsWith('+'))
        canonical.remove(0, 1);
    if (canonical.isEmpty())
        return false;
    const char* end = canonical.constData() + canonical.size();
    const auto [ptr, error] = std::from_chars(canonical.constData(), end, value);
    // Underflow such as "1e-400" reads as 0; overflow such as "1e400" fails.
    if (error == std::errc::result_out_of_range && canonical.contains("e-")) {
        value = 0;
        return true;
    }
    return error == std::errc() && ptr == end;
}

// Plain decimal: [sign] digits, nothing else, within the range of T.
template <typename T> bool TryReadInteger(QStringView text, T& value)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text.at(0) == QLatin1Char('-');
    if (!text.isEmpty() && IsSign(text.at(0)))
        ++i;
    if (i == text.size())
        return false;
    // Accumulated towards the sign so that the most negative value fits.
    T result = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text.at(i)))
            return false;
        const T digit = static_cast<T>(text.at(i).unicode() - '0');
        // For int, 2147483647 passes: 214748364 is not above (max - 7) / 10 = 214748364.
        // 2147483648 fails, and going down, -2147483648 just fits.
        if (negative) {
            if (result < (std::numeric_limits<T>::min() + digit) / 10)
                return false;
            result = result * 10 - digit;
        } else {
            if (result > (std::numeric_limits<T>::max() - digit) / 10)
                return false;
            result = result * 10 + digit;
        }
    }
    value = result;
    return true;
}

template <typename T> T TextToIntegerLoose(const QString& text)
{
    // Empty and "0" return at once, without reading the settings.
    if (text.isEmpty() || text == QLatin1String("0"))
        return 0;
    const QChar decimal = FormatSettings().DecimalSeparator;
    T value = 0;
    const QChar first = text.at(0);
    // The strict try runs only when the first character could start a number; " 12" and "#42" go
    // straight to filtering, which keeps "12" and "42".
    if (IsFloatChar(first, decimal) && TryReadInteger(QStringView(text), value))
        return value;
    const QString kept = KeepOnly(text, [decimal](QChar c) { return IsIntegerChar(c, decimal); });
    if (!kept.isEmpty() && TryReadInteger(QStringView(kept), value))
        return value;
    return 0;
}

} // namespace

double TextToFloatLoose(const QString& text)
{
    // Nothing but blanks and control characters.
    if (TrimBlanksAndControls(text).isEmpty() || text == QLatin1String("0") ||
        text == QLatin1String("..."))
        return 0;
    // Blank texts were refused above, so text.at(0) has a character to read.
    const QChar decimal = FormatSettings().DecimalSeparator;
    double value = 0;
    if (IsFloatChar(text.at(0), decimal) && TryReadFloat(text, value))
        return value;
    // With "." as separator, "3.5 kg" fails the strict try at the blank, and the filtered "3.5"
    // reads as 3.5.
    const QString kept = KeepOnly(text, [decimal](QChar c) { return IsFloatChar(c, decimal); });
    return TryReadFloat(kept, value) ? value : 0;
}

int TextToIntLoose(const QString& text)
{
    return TextToIntegerLoose<int>(text);
}

qint64 TextToInt64Loose(const QString& text)
{
    return TextToIntegerLoose<qint64>(text);
}

int CompareWithTolerance(double tolerance, double a, double b)
{
    // The 1e-12 widens the tolerance against rounding, and the answer is -1 when a is the larger:
    // with tolerance 0.01, (1.005, 1) gives 0 and (2, 1) gives -1.
    if (std::fabs(b - a) <= tolerance + 1e-12)
        return 0;
    return a > b ? -1 : 1;
}
