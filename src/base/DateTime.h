// Date-times as days since 30 December 1899 (local time, time of day as the fraction).
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

using TDateTime = double;

// Together with 0, the value that means "no date" everywhere.
inline constexpr TDateTime NullDateTime = 2.75;
// The decimal literal the file formats were written against, not the exact 1/86400.
inline constexpr TDateTime OneSecond = 0.000011574074074;
inline constexpr TDateTime OneHour = 1.0 / 24.0;
inline constexpr double MSecsPerDay = 86400000.0;
// 1970-01-01 as a date-time.
inline constexpr TDateTime UnixEpochDateTime = 25569.0;

struct TDateParts
{
    int Year = 0;
    int Month = 0;
    int Day = 0;
};

struct TTimeParts
{
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int MSec = 0;
};

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// 0 when the calendar has no such day.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec = 0);

// Both round the time of day to the nearest millisecond first, so 23:59:59.9996 is the next day.
TDateParts DecodeDate(TDateTime value);
TTimeParts DecodeTime(TDateTime value);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);

TDateTime DateTimeFromQDateTime(const QDateTime& value);
// Local time; the result is invalid when the value is outside the calendar.
QDateTime QDateTimeFromDateTime(TDateTime value);
TDateTime DateTimeFromUnixMSecs(qint64 msecs);
qint64 UnixMSecsFromDateTime(TDateTime value);

// The one place that reads the clock. Tests replace it with ScopedClockOverride.
TDateTime Now();
TDateTime Date();

using TClock = std::function<TDateTime()>;
void SetClockForTesting(TClock clock);
