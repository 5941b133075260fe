/*
 * Keeps date-times as doubles counting days from the zero date, with the fraction as the time of
 * day. Dates are converted through QDate's Julian day numbers shifted by JulianDayOfZeroDate, and
 * times through whole milliseconds. DecodeDate, DecodeTime and DayOfWeek all go through Split, so
 * they agree on rounding. Now answers the test clock when one is set, and otherwise the system
 * clock shifted by the local UTC offset; Date drops its time of day.
 */
#include "base/DateTime.h"

#include "base/TimeZone.h"

#include <QDate>

#include <cmath>

namespace {

// Julian day of 30 December 1899; a constant, so date-times can be built during static
// initialisation too.
constexpr qint64 JulianDayOfZeroDate = 2415019;
constexpr qint64 MSecsPerDayInt = 86400000;

TClock& ClockOverride()
{
    static TClock clock;
    return clock;
}

// Whole days and the milliseconds of the day, rounded the way the date parts are shown.
struct TSplitDateTime
{
    qint64 Days;
    qint64 MSecs;
};

TSplitDateTime Split(TDateTime value)
{
    // NaN, infinities and magnitudes beyond 1e9 days split as the zero date at midnight.
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return {0, 0};
    auto days = static_cast<qint64>(std::trunc(value));
    auto msecs = std::llround(std::fabs(value - static_cast<double>(days)) * MSecsPerDay);
    // Rounding can reach a whole day: 1.999999999 gives 86399999.9 ms, rounded to 86400000, so the
    // day becomes 2 and the milliseconds 0. The fraction is taken as a positive amount, so -1.5
    // splits into day -1 and 43200000 ms.
    if (msecs >= MSecsPerDayInt) {
        msecs -= MSecsPerDayInt;
        days += value < 0 ? -1 : 1;
    }
    return {days, msecs};
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999)
        return false;
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;
    // The zero date's Julian day maps to 0, so the next day is 1.
    result = static_cast<TDateTime>(date.toJulianDay() - JulianDayOfZeroDate);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime result = 0;
    return TryEncodeDate(year, month, day, result) ? result : 0;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        return false;
    const qint64 total = ((qint64(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    result = static_cast<double>(total) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime result = 0;
    return TryEncodeTime(hour, minute, second, msec, result) ? result : 0;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, msec);
}

TDateParts DecodeDate(TDateTime value)
{
    const QDate date = QDate::fromJulianDay(Split(value).Days + JulianDayOfZeroDate);
    return {date.year(), date.month(), date.day()};
}

TTimeParts DecodeTime(TDateTime value)
{
    const qint64 msecs = Split(value).MSecs;
    return {static_cast<int>(msecs / 3600000), static_cast<int>(msecs / 60000 % 60),
            static_cast<int>(msecs / 1000 % 60), static_cast<int>(msecs % 1000)};
}

int DayOfWeek(TDateTime value)
{
    const QDate date = QDate::fromJulianDay(Split(value).Days + JulianDayOfZeroDate);
    // QDate counts Monday 1 to Sunday 7; % 7 + 1 turns Sunday into 1 and Monday into 2, up to
    // Saturday 7.
    return date.dayOfWeek() % 7 + 1;
}

TDateTime DateTimeFromQDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return 0;
    const QDate date = value.date();
    const QTime time = value.time();
    // The date and time fields of the value are used as they stand, whatever its time spec.
    return EncodeDate(date.year(), date.month(), date.day()) +
           EncodeTime(time.hour(), time.minute(), time.second(), time.msec());
}

QDateTime QDateTimeFromDateTime(TDateTime value)
{
    const TDateParts d = DecodeDate(value);
    const TTimeParts t = DecodeTime(value);
    return QDateTime(QDate(d.Year, d.Month, d.Day), QTime(t.Hour, t.Minute, t.Second, t.MSec));
}

TDateTime DateTimeFromUnixMSecs(qint64 msecs)
{
    return UnixEpochDateTime + static_cast<double>(msecs) / MSecsPerDay;
}

qint64 UnixMSecsFromDateTime(TDateTime value)
{
    return std::llround((value - UnixEpochDateTime) * MSecsPerDay);
}

TDateTime Now()
{
    // An override answers every call to Now and Date; setting an empty function returns to the
    // system clock.
    if (const TClock& clock = ClockOverride())
        return clock();
    // Long loops ask for the time once per row; this is much cheaper than QDateTime's
    // conversion, and uses the same offset as the file times.
    return DateTimeFromUnixMSecs(QDateTime::currentMSecsSinceEpoch()) +
           CurrentUtcOffsetSeconds() / 86400.0;
}

TDateTime Date()
{
    return std::trunc(Now());
}

void SetClockForTesting(TClock clock)
{
    ClockOverride() = std::move(clock);
}
