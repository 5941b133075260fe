// Dates and times read from texts of people and other programs, and YMD numbers (yyyymmdd).
#pragma once

#include "base/DateTime.h"

#include <QString>

// Two-digit years (yymmdd) are taken as 20yy. 0 for anything the calendar does not have.
TDateTime DateFromYmd(int ymd);
// Leading blanks allowed; any other character that is not a digit makes the text unreadable.
TDateTime DateFromYmdText(const QString& text);
// 0 for 0, NullDateTime and values outside the years 1 to 9999.
int YmdFromDate(TDateTime value);
// The short date of FormatSettings(); empty for 0 or less. A number that is not a date shows
// the zero date.
QString DateTextFromYmd(int ymd);
QString DateTextFromYmdText(const QString& text);

// When the 3rd and 5th characters are both "/", ".", "-" or a blank, every such character
// becomes the locale date separator.
QString NormalizeDateSeparators(const QString& text);
// A date in the locale's short form (order of day, month and year from ShortDateFormat).
bool IsDateText(const QString& text);
int YmdFromDateText(const QString& text);
// yyyymmdd, a locale short date, or yyyy-mm-dd; 0 when none of them reads.
TDateTime DateFromText(const QString& text);
// Neither 0 nor NullDateTime; nothing else is checked.
bool IsValidDateTime(TDateTime value);

// Hours written as 9, 930, 9:30, 14.30, 143015, 14:30:15, 14.30.15,7; 0 when unreadable.
double HoursFromTimeText(const QString& text);
// The time of day of HoursFromTimeText rounded to the nearest second; 24:00 gives 1.
TDateTime TimeFromText(const QString& text);
