/*
 * Builds TFormatSettings from a QLocale, translating Qt's date pattern into this program's pattern
 * letters. One process-wide copy is made from the system locale on the first call to
 * FormatSettings. SetFormatSettings overwrites that copy in place, so every later call, and every
 * reference already taken, sees the new values.
 */
#include "base/FormatSettings.h"

namespace {

QStringList MonthNames(const QLocale& locale, QLocale::FormatType type)
{
    QStringList names;
    for (int month = 1; month <= 12; ++month)
        names << locale.monthName(month, type);
    return names;
}

QStringList DayNames(const QLocale& locale, QLocale::FormatType type)
{
    QStringList names;
    // Qt numbers Monday 1 to Sunday 7, so putting day 7 first gives the Sunday-first order.
    names << locale.dayName(7, type); // Sunday first
    for (int day = 1; day <= 6; ++day)
        names << locale.dayName(day, type);
    return names;
}

// Qt's "dd/MM/yy" to our "dd/mm/yyyy": the short date always shows four digits of the year.
QString ShortDateFormatFromQt(const QString& qtFormat)
{
    QString result;
    for (int i = 0; i < qtFormat.size();) {
        const QChar c = qtFormat.at(i);
        int run = 1;
        // Works on runs of one letter: "dd/MM/yy" becomes "dd", "/", "mm" and "yyyy". A run of y
        // of any length becomes four, M keeps its length in lower case, and everything else is
        // copied.
        while (i + run < qtFormat.size() && qtFormat.at(i + run) == c)
            ++run;
        if (c == QLatin1Char('y'))
            result += QStringLiteral("yyyy");
        else if (c == QLatin1Char('M'))
            result += QString(run, QLatin1Char('m'));
        else
            result += QString(run, c);
        i += run;
    }
    return result;
}

// Answers the first character that is not a letter, so "dd.mm.yyyy" gives "." and a format of
// letters only gives the fallback.
QChar FirstSeparator(const QString& format, QChar fallback)
{
    for (const QChar c : format) {
        if (!c.isLetter())
            return c;
    }
    return fallback;
}

TFormatSettings& ProcessSettings()
{
    static TFormatSettings settings = TFormatSettings::FromLocale(QLocale::system());
    return settings;
}

} // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale)
{
    TFormatSettings settings;
    settings.ShortDateFormat = ShortDateFormatFromQt(locale.dateFormat(QLocale::ShortFormat));
    settings.DateSeparator = FirstSeparator(settings.ShortDateFormat, QLatin1Char('/'));
    // The long time never shows a time zone, whatever the locale's long format says.
    settings.TimeSeparator =
        FirstSeparator(locale.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
    settings.LongTimeFormat = QStringLiteral("hh") + settings.TimeSeparator + QStringLiteral("nn") +
                              settings.TimeSeparator + QStringLiteral("ss");
    // Only the first character of Qt's strings is kept.
    settings.DecimalSeparator = locale.decimalPoint().at(0);
    settings.ThousandSeparator = locale.groupSeparator().at(0);
    settings.ShortMonthNames = MonthNames(locale, QLocale::ShortFormat);
    settings.LongMonthNames = MonthNames(locale, QLocale::LongFormat);
    settings.ShortDayNames = DayNames(locale, QLocale::ShortFormat);
    settings.LongDayNames = DayNames(locale, QLocale::LongFormat);
    return settings;
}

TFormatSettings TFormatSettings::Italian()
{
    TFormatSettings settings = FromLocale(QLocale(QLocale::Italian, QLocale::Italy));
    // Set after the locale so these fields do not follow Qt's locale data; the month and day names
    // still come from it.
    settings.DateSeparator = QLatin1Char('/');
    settings.TimeSeparator = QLatin1Char(':');
    settings.DecimalSeparator = QLatin1Char(',');
    settings.ThousandSeparator = QLatin1Char('.');
    settings.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    settings.LongTimeFormat = QStringLiteral("hh:nn:ss");
    return settings;
}

const TFormatSettings& FormatSettings()
{
    return ProcessSettings();
}

void SetFormatSettings(const TFormatSettings& settings)
{
    ProcessSettings() = settings;
}
