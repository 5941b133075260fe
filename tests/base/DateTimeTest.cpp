/*
 * Tests TDateTime, a day count from 1899-12-30 with the time of day as the fraction. The tests
 * cover encoding and decoding, Unix millisecond conversion, the fixable clock, FormatDateTime
 * patterns and separators, settings built from a QLocale, and encoding that runs before main.
 */
#include "base/DateTime.h"
#include "base/DateFormat.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(DateTime, EncodesDaysSinceTheZeroDate)
{
    // 1899-12-31 is day 1, so 1900-01-01 is 2. 18:00 is 18/24 = 0.75 of a day. NullDateTime equals
    // 1900-01-01 18:00, so that exact instant counts as no date.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2024, 1, 13), 45304.0);
    EXPECT_EQ(EncodeDate(2023, 2, 29), 0.0); // not in the calendar
    EXPECT_DOUBLE_EQ(EncodeTime(18, 0, 0), 0.75);
    EXPECT_DOUBLE_EQ(NullDateTime, EncodeDateTime(1900, 1, 1, 18, 0, 0));
}

TEST(DateTime, DecodeRoundsToTheMillisecond)
{
    const TDateTime value = EncodeDateTime(2024, 1, 13, 10, 15, 0);
    const TDateParts date = DecodeDate(value);
    const TTimeParts time = DecodeTime(value);
    EXPECT_EQ(date.Year, 2024);
    EXPECT_EQ(date.Month, 1);
    EXPECT_EQ(date.Day, 13);
    EXPECT_EQ(time.Hour, 10);
    EXPECT_EQ(time.Minute, 15);
    EXPECT_EQ(time.Second, 0);
    // Just below midnight rounds into the next day, in both parts.
    const TDateTime almost = EncodeDate(2024, 1, 13) + 1.0 - 1e-10;
    EXPECT_EQ(DecodeDate(almost).Day, 14);
    EXPECT_EQ(DecodeTime(almost).Hour, 0);
}

TEST(DateTime, UnixConversionRoundTrips)
{
    // The 500 ms checks that milliseconds survive the round trip.
    const TDateTime value = EncodeDateTime(2026, 12, 12, 14, 25, 21, 500);
    EXPECT_EQ(DateTimeFromUnixMSecs(0), UnixEpochDateTime);
    EXPECT_EQ(DateTimeFromUnixMSecs(UnixMSecsFromDateTime(value)), value);
}

TEST(DateTime, TheClockCanBeFixed)
{
    const TDateTime fixed = EncodeDateTime(2024, 12, 31, 23, 59, 59);
    {
        TScopedClock clock(fixed);
        EXPECT_EQ(Now(), fixed);
        EXPECT_EQ(Date(), EncodeDate(2024, 12, 31));
    }
    // Once the scope ends, the real clock is back.
    EXPECT_NE(Now(), fixed);
}

struct TFormatCase
{
    const char* Pattern;
    const char* Expected;
};

TEST(DateFormat, PatternsWithItalianSettings)
{
    const TFormatSettings italian = TFormatSettings::Italian();
    const TDateTime value = EncodeDateTime(2024, 1, 5, 9, 7, 3, 42); // a Friday
    // Letters are case-free ("YYYYMMDD" equals "yyyymmdd"). zzz pads milliseconds to three digits
    // and zz does not. Quoted text is copied as written, and characters that are not pattern
    // letters pass through.
    const TFormatCase cases[] = {
        {"yyyy-mm-dd hh:nn:ss", "2024-01-05 09:07:03"},
        {"yy m d h n s", "24 1 5 9 7 3"},
        {"dd/mm/yyyy", "05/01/2024"},
        {"mmm mmmm", "gen gennaio"},
        {"ddd dddd", "ven venerdì"},
        {"hh:nn:ss.zzz", "09:07:03.042"},
        {"zz", "42"},
        {"'Orario' hh \"h\"", "Orario 09 h"},
        {"YYYYMMDD", "20240105"},
        {"yyyy_mm_dd [x]", "2024_01_05 [x]"},
    };
    for (const TFormatCase& c : cases) {
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.Pattern), value, italian),
                  QString::fromUtf8(c.Expected))
            << c.Pattern;
    }
}

TEST(DateFormat, SeparatorsComeFromTheSettings)
{
    TFormatSettings settings = TFormatSettings::Italian();
    settings.DateSeparator = QLatin1Char('.');
    settings.TimeSeparator = QLatin1Char('-');
    const TDateTime value = EncodeDateTime(2024, 3, 9, 8, 5, 0);
    EXPECT_EQ(DateTimeToStr(value, settings), QStringLiteral("09.03.2024 08-05-00"));
    // 0 shows as the zero date, not as an empty string.
    EXPECT_EQ(DateToStr(0, TFormatSettings::Italian()), QStringLiteral("30/12/1899"));
}

TEST(FormatSettings, SystemLocaleAlwaysShowsFourDigitYearsAndNoZone)
{
    // FromLocale forces a four-digit year into the locale's short date and pads the long time to
    // hh:nn:ss.
    const TFormatSettings us =
        TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(us.ShortDateFormat.contains(QStringLiteral("yyyy")));
    EXPECT_EQ(us.DecimalSeparator, QLatin1Char('.'));
    const TDateTime value = EncodeDateTime(2024, 3, 9, 8, 5, 0);
    EXPECT_EQ(FormatDateTime(us.ShortDateFormat, value, us), QStringLiteral("3/9/2024"));
    EXPECT_EQ(FormatDateTime(us.LongTimeFormat, value, us), QStringLiteral("08:05:00"));
}

// Built before main runs, as namespace-scope constants of other files are.
static const TDateTime StaticDate = EncodeDate(2024, 1, 13);

TEST(DateTime, EncodingWorksDuringStaticInitialisation)
{
    // StaticDate was encoded before main, and it must equal the runtime value of 2024-01-13.
    EXPECT_EQ(StaticDate, 45304.0);
    EXPECT_EQ(QDate(1899, 12, 30).toJulianDay(), 2415019);
}
