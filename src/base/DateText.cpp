/*
 * Converts between date-times, YMD numbers (yyyymmdd) and the texts people and other programs
 * write for dates and times. A date text first gets the locale separator. ReadShortDate then
 * splits it into three parts and assigns them by the order of d, m and y in ShortDateFormat.
 * DateFromText tries eight digits, then such a short date, then yyyy-mm-dd, and turns each into a
 * YMD number for DateFromYmd. Times are read as hours: HoursFromTimeText picks a reader by the
 * length of the trimmed text and SumTimeParts clamps and adds the parts. Each call reads
 * FormatSettings() afresh, so SetFormatSettings changes parsing at once.
 */
#include "base/DateText.h"

#include "base/DateFormat.h"
#include "base/FormatSettings.h"
#include "base/LooseNumbers.h"
#include "base/TextUtils.h"
#include "base/Tokens.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Leading blanks, an optional sign, digits and nothing after them; 0 when it is not that or
// does not fit in 32 bits.
int StrictIntOrZero(const QString& text)
{
    // Only the space character counts as a leading blank; a tab stops the skip and then fails the
    // digit test below, giving 0.
    int i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    QStringView rest = QStringView(text).mid(i);
    const bool negative = rest.startsWith(QLatin1Char('-'));
    if (rest.startsWith(QLatin1Char('+')) || negative)
        rest = rest.mid(1);
    const bool allDigits = !rest.isEmpty() && std::all_of(rest.begin(), rest.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!allDigits)
        return 0;
    bool ok = false;
    const qlonglong magnitude = rest.toLongLong(&ok);
    if (!ok || magnitude > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// Positions of day, month and year in the short date format, in the order they appear.
enum class TDatePart
{
    Day = 0,
    Month = 1,
    Year = 2
};

QList<TDatePart> ShortDateOrder()
{
    QList<TDatePart> order;
    // Each of d, m and y is taken at its first appearance, in either case, so "dd/mm/yyyy" gives
    // day, month, year and "yyyy-mm-dd" gives year, month, day.
    for (const QChar c : FormatSettings().ShortDateFormat) {
        const auto letter = QStringLiteral("dmy").indexOf(c.toLower());
        if (letter >= 0 && !order.contains(static_cast<TDatePart>(letter)))
            order << static_cast<TDatePart>(letter);
    }
    if (order.size() != 3)
        order = {TDatePart::Day, TDatePart::Month, TDatePart::Year};
    return order;
}

// One or two digits of year: within fifty years of this year, as people write them.
int ExpandTwoDigitYear(int year)
{
    // Reads today through Date(), so a clock set with SetClockForTesting moves the window. Were
    // this year 2030, 85 makes 2085, above 2080, so 1985; 80 makes 2080 and stays; 10 makes 2010.
    const int thisYear = DecodeDate(Date()).Year;
    int full = thisYear - thisYear % 100 + year;
    if (full > thisYear + 50)
        full -= 100;
    else if (full <= thisYear - 50)
        full += 100;
    return full;
}

// Day, month and year in the locale's order, separated by the date separator, optionally
// surrounded by blanks; 0 when the text is not such a date.
TDateTime ReadShortDate(const QString& text)
{
    const QList<QStringView> parts =
        QStringView(text).trimmed().split(FormatSettings().DateSeparator);
    if (parts.size() != 3)
        return 0;
    const QList<TDatePart> order = ShortDateOrder();
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const QStringView part = parts.at(i);
        // A year of one or two digits is expanded around this year, and one of three or four
        // digits is used as written, so 123 stays year 123.
        const int maxDigits = order.at(i) == TDatePart::Year ? 4 : 2;
        if (!IsAllDigits(part.toString()) || part.size() > maxDigits)
            return 0;
        const int value = part.toInt();
        if (order.at(i) == TDatePart::Day)
            day = value;
        else if (order.at(i) == TDatePart::Month)
            month = value;
        else
            year = part.size() <= 2 ? ExpandTwoDigitYear(value) : value;
    }
    // EncodeDate gives 0 for a day the calendar lacks, such as day 31 of month 2, or for a year
    // outside 1 to 9999.
    return EncodeDate(year, month, day);
}

bool IsDateSeparatorFilling(QChar c)
{
    return c == FormatSettings().DateSeparator || c == QLatin1Char('.') || c == QLatin1Char(' ') ||
           c == QLatin1Char('-') || c == QLatin1Char('/');
}

bool IsOnlySeparators(const QString& text)
{
    for (const QChar c : text) {
        if (!IsDateSeparatorFilling(c))
            return false;
    }
    return true;
}

// yyyy-mm-dd written by other programs; 0 when the text is not exactly that.
int YmdFromIsoDate(const QString& text)
{
    if (text.size() != 10 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))
        return 0;
    const QString digits = text.left(4) + text.mid(5, 2) + text.mid(8, 2);
    return IsAllDigits(digits) ? TextToIntLoose(digits) : 0;
}

double Clamp(double value, double low, double high)
{
    return value > high ? high : (value < low ? low : value);
}

struct TTimeTexts
{
    QString Hours;
    QString Minutes;
    QString Seconds;
    QString Fraction;
};

// 930, 1430, 9:30, 14.30: the last two characters are the minutes.
TTimeTexts ShortTimeTexts(const QString& text)
{
    // The minutes are the last two characters, and the rest, with blanks, dots, commas and time
    // separators removed, is the hour: "9:30" gives 9 and 30, and "14.30" gives 14 and 30.
    const QString separators = QStringLiteral(" .,:") + FormatSettings().TimeSeparator;
    return {RemoveChars(text.left(text.size() - 2), separators), text.right(2),
            QStringLiteral("00"), QString()};
}

// Hours, minutes, seconds and fraction as tokens.
TTimeTexts LongTimeTexts(const QString& text)
{
    const TCharSet delimiters =
        MakeCharSet(QStringLiteral(" ,.:") + FormatSettings().TimeSeparator);
    return {ExtractToken(1, text, delimiters), ExtractToken(2, text, delimiters),
            ExtractToken(3, text, delimiters), ExtractToken(4, text, delimiters)};
}

double SumTimeParts(double hours, double minutes, double seconds, int fraction)
{
    // Each part is clamped on its own before adding. So 14, 30 and 15 give 14 + 0.5 + 0.0041667 =
    // 14.5041667 hours, and 23 and 60 give 23 + 1 = 24.
    return Clamp(hours, 0, 23) + Clamp(minutes / 60, 0, 1) + Clamp(seconds / 3600, 0, 1.0 / 60) +
           Clamp(fraction / 216000.0, 0, 1.0 / 216000);
}

double SumTimeTexts(const TTimeTexts& texts)
{
    if (texts.Hours.isEmpty())
        return 0;
    return SumTimeParts(TextToFloatLoose(texts.Hours), TextToFloatLoose(texts.Minutes),
                        TextToFloatLoose(texts.Seconds), TextToIntLoose(texts.Fraction));
}

// hhnnss, the form every manifest line uses, read without cutting the text into pieces.
double SixDigitHours(const QString& text)
{
    const auto pair = [&text](int at) {
        return (text.at(at).unicode() - '0') * 10 + (text.at(at + 1).unicode() - '0');
    };
    return SumTimeParts(pair(0), pair(2), pair(4), 0);
}

double Frac(double value)
{
    return value - std::trunc(value);
}

} // namespace

TDateTime DateFromYmd(int ymd)
{
    // Day and month are the last two pairs of digits and the year the four before them, so 120305
    // gives day 5, month 3, year 12 and then 2012. Day 31 passes here for any month; EncodeDate
    // then gives 0 for days the month lacks.
    if (ymd <= 0)
        return 0;
    const int day = ymd % 100;
    const int month = ymd / 100 % 100;
    int year = ymd / 10000 % 10000;
    if (year < 100)
        year += 2000;
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return 0;
    return EncodeDate(year, month, day);
}

TDateTime DateFromYmdText(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String("0"))
        return 0;
    return DateFromYmd(StrictIntOrZero(text));
}

int YmdFromDate(TDateTime value)
{
    // Beyond the calendar the decoder answers the zero date, which is not this value's date.
    static const TDateTime first = EncodeDate(1, 1, 1) - 1;
    static const TDateTime last = EncodeDate(9999, 12, 31) + 1;
    if (!IsValidDateTime(value) || !(value > first && value < last))
        return 0;
    const TDateParts date = DecodeDate(value);
    // Checked again because DecodeDate rounds to the millisecond, so a value just below the upper
    // bound can decode into year 10000.
    if (date.Year < 1 || date.Year > 9999)
        return 0;
    return date.Year * 10000 + date.Month * 100 + date.Day;
}

QString DateTextFromYmd(int ymd)
{
    if (ymd <= 0)
        return {};
    return DateToStr(DateFromYmd(ymd));
}

QString DateTextFromYmdText(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String("0"))
        return {};
    return DateTextFromYmd(StrictIntOrZero(text));
}

QString NormalizeDateSeparators(const QString& text)
{
    QString result = text;
    if (text.size() < 5)
        return result;
    const QChar separator = FormatSettings().DateSeparator;
    for (const QChar candidate : QStringLiteral("/.- ")) {
        // Every occurrence of the matched character is replaced, not only the two tested:
        // "01.2.2003" becomes "01/2/2003" when the separator is "/".
        if (text.at(2) == candidate && text.at(4) == candidate)
            result.replace(candidate, separator);
    }
    return result;
}

bool IsDateText(const QString& text)
{
    const QString normalized = NormalizeDateSeparators(text);
    if (normalized.isEmpty() || IsOnlySeparators(normalized) ||
        !normalized.contains(FormatSettings().DateSeparator))
        return false;
    // The reader only builds calendar dates of the years 1 to 9999.
    return IsValidDateTime(ReadShortDate(normalized));
}

int YmdFromDateText(const QString& text)
{
    return YmdFromDate(ReadShortDate(NormalizeDateSeparators(text)));
}

TDateTime DateFromText(const QString& text)
{
    int ymd = 0;
    // Eight digits are read as yyyymmdd before the short-date reader sees them, and yyyy-mm-dd
    // comes last. With "/" and day-month-year order, "01/02/2003" gives 20030201. "2003-02-01"
    // contains no "/", fails IsDateText and is read as yyyy-mm-dd.
    if (text.size() == 8 && IsAllDigits(text))
        ymd = TextToIntLoose(text);
    else if (IsDateText(text))
        ymd = YmdFromDateText(text);
    else
        ymd = YmdFromIsoDate(text);
    return ymd > 0 ? DateFromYmd(ymd) : 0;
}

bool IsValidDateTime(TDateTime value)
{
    return value != 0 && value != NullDateTime;
}

double HoursFromTimeText(const QString& text)
{
    const QString trimmed = TrimBlanksAndControls(text);
    double hours = 0;
    // Up to two characters are a plain number of hours, three to five the short forms, six digits
    // hhnnss, and anything else tokens.
    if (trimmed.size() <= 2)
        hours = trimmed.isEmpty() ? 0 : TextToFloatLoose(trimmed);
    else if (trimmed.size() <= 5)
        hours = SumTimeTexts(ShortTimeTexts(trimmed));
    else if (trimmed.size() == 6 && IsAllDigits(trimmed))
        hours = SixDigitHours(trimmed);
    else
        hours = SumTimeTexts(LongTimeTexts(trimmed));
    // Exactly 24 is kept: "25" gives 0, while "2360" gives 24.
    return hours > 24 ? 0 : hours;
}

TDateTime TimeFromText(const QString& text)
{
    // Adds half a second, in hours, so that the truncations below round to the nearest second.
    const double hours = HoursFromTimeText(text) + 0.0002777777777777 / 2;
    const double hour = std::trunc(std::fabs(hours));
    // For 14.5041667 hours the sum is 14.5043056: hour 14, minute trunc(30.258) = 30, second
    // trunc(15.5) = 15.
    const double minute = std::trunc(Frac(hours) * 60);
    const double second = std::trunc(Frac(Frac(hours) * 60) * 60);
    // TryEncodeTime refuses hour 24, so a time that rounds to 24:00:00 is answered as one whole
    // day.
    if (hour == 24 && minute == 0 && second == 0)
        return 1;
    TDateTime result = 0;
    if (!TryEncodeTime(static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second),
                       0, result))
        return 0;
    return result;
}
