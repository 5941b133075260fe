// The locale settings that parsing and formatting of dates, times and numbers read.
#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>

struct TFormatSettings
{
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    // Pattern letters of FormatDateTime: d, m, y for the date, h, n, s for the time.
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QStringList ShortMonthNames; // January first, 12 entries
    QStringList LongMonthNames;
    QStringList ShortDayNames; // Sunday first, 7 entries
    QStringList LongDayNames;

    static TFormatSettings FromLocale(const QLocale& locale);
    // The fixed Italian settings the tests use: "/", ":", ",", ".", dd/mm/yyyy, hh:nn:ss.
    static TFormatSettings Italian();
};

// The process-wide settings; filled from the system locale on first use.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);
