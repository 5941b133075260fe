/*
 * Formats a date-time by a pattern of letter runs such as "dd/mm/yyyy hh:nn:ss". The formatter
 * decodes the value once into date, time and weekday parts, then walks the pattern: quoted text is
 * copied as it stands, each run of one letter in either case becomes a field, and any other
 * character is copied. DateToStr and TimeToStr apply the settings' own formats, and DateTimeToStr
 * joins the two with a space.
 */
#include "base/DateFormat.h"

namespace {

QString Padded(int value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// Counts how many letters equal to the one at start follow in a row, ignoring case; the result is
// always at least 1.
int RunLength(const QString& pattern, int start)
{
    const QChar c = pattern.at(start).toLower();
    int run = 1;
    while (start + run < pattern.size() && pattern.at(start + run).toLower() == c)
        ++run;
    return run;
}

class TDateTimeFormatter
{
public:
    TDateTimeFormatter(TDateTime value, const TFormatSettings& settings)
        : FDate(DecodeDate(value)), FTime(DecodeTime(value)), FDayOfWeek(DayOfWeek(value)),
          FSettings(settings)
    {
    }

    QString Format(const QString& pattern) const
    {
        QString out;
        for (int i = 0; i < pattern.size();) {
            const QChar c = pattern.at(i);
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                // An unclosed quote copies the rest of the pattern.
                const int end = pattern.indexOf(c, i + 1);
                const int stop = end < 0 ? pattern.size() : end;
                out += pattern.mid(i + 1, stop - i - 1);
                i = stop + 1;
                continue;
            }
            const int run = RunLength(pattern, i);
            // A field may use fewer letters than the run holds, and the rest starts a new run:
            // "yyyyy" gives the four-digit year and then the two-digit year, for example "202424".
            const int used = AppendField(out, c.toLower().unicode(), run);
            if (used == 0) {
                out += c;
                i += 1;
            } else {
                i += used;
            }
        }
        return out;
    }

private:
    // Appends the field for a run of one letter; answers how many letters it used.
    int AppendField(QString& out, char16_t letter, int run) const
    {
        switch (letter) {
        // Separators use one character each, so "//" gives two separators.
        case u'/':
            out += FSettings.DateSeparator;
            return 1;
        case u':':
            out += FSettings.TimeSeparator;
            return 1;
        case u'y':
            // Three or more y's give the four-digit year and use at most 4 letters; one or two
            // give the last two digits, so "yyy" also gives "2024".
            out += run >= 3 ? Padded(FDate.Year, 4) : Padded(FDate.Year % 100, 2);
            return run >= 3 ? std::min(run, 4) : std::min(run, 2);
        case u'm':
            // "m" is always the month; minutes use "n".
            return AppendNamed(out, run, FDate.Month, FSettings.ShortMonthNames,
                               FSettings.LongMonthNames, FDate.Month - 1);
        case u'd':
            // Day names are indexed by FDayOfWeek - 1.
            return AppendNamed(out, run, FDate.Day, FSettings.ShortDayNames, FSettings.LongDayNames,
                               FDayOfWeek - 1);
        case u'h':
            return AppendNumber(out, run, FTime.Hour);
        case u'n':
            return AppendNumber(out, run, FTime.Minute);
        case u's':
            return AppendNumber(out, run, FTime.Second);
        case u'z':
            // A single z gives unpadded milliseconds, while "zz" pads to 2 digits and "zzz" or
            // more to 3.
            out += run == 1 ? QString::number(FTime.MSec) : Padded(FTime.MSec, std::min(run, 3));
            return std::min(run, 3);
        default:
            return 0;
        }
    }

    static int AppendNumber(QString& out, int run, int value)
    {
        out += run >= 2 ? Padded(value, 2) : QString::number(value);
        return std::min(run, 2);
    }

    static int AppendNamed(QString& out, int run, int number, const QStringList& shortNames,
                           const QStringList& longNames, int nameIndex)
    {
        // Four or more letters give the long name and use 4 letters; QStringList::value gives an
        // empty name when the index is out of range.
        if (run >= 4) {
            out += longNames.value(nameIndex);
            return 4;
        }
        if (run == 3) {
            out += shortNames.value(nameIndex);
            return 3;
        }
        return AppendNumber(out, run, number);
    }

    TDateParts FDate;
    TTimeParts FTime;
    int FDayOfWeek;
    // A reference only, which is valid because FormatDateTime uses the formatter within the same
    // call.
    const TFormatSettings& FSettings;
};

} // namespace

QString FormatDateTime(const QString& pattern, TDateTime value, const TFormatSettings& settings)
{
    return TDateTimeFormatter(value, settings).Format(pattern);
}

QString DateToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(settings.ShortDateFormat, value, settings);
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(settings.LongTimeFormat, value, settings);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return DateToStr(value, settings) + QLatin1Char(' ') + TimeToStr(value, settings);
}
