/*
 * Tests how the date and time text helpers read and write values under the Italian format settings
 * that the fixture holds for each test. Every helper gives 0, or an empty string, for text it
 * cannot read, so most cases pair malformed input with 0. Tests that depend on today fix the clock
 * with TScopedClock. Tests that need another field order or separator install their own settings
 * for a scope, and the fixture's Italian settings apply again once that scope closes. The case
 * tables keep each input next to its expected result and print the input when a check fails.
 */
#include "base/DateText.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Turns the char16_t literals of the case tables, some holding non-ASCII escapes, into QString.
QString U(const char16_t* text)
{
    return QString::fromUtf16(text);
}

class DateText : public ::testing::Test
{
protected:
    // Keeps the Italian short date, dd/mm/yyyy with "/", in force for the whole of each test.
    TScopedFormatSettings FItalian;
};

struct TTextDateCase
{
    const char16_t* Text;
    TDateTime Expected;
};

// Runs one text-to-date reader over every case and prints the failing input as UTF-8 so the case
// can be found.
void ExpectDates(TDateTime (*read)(const QString&), std::initializer_list<TTextDateCase> cases)
{
    for (const TTextDateCase& c : cases)
        EXPECT_EQ(read(U(c.Text)), c.Expected) << U(c.Text).toStdString();
}

// Italian settings with only the short date pattern and its separator replaced.
TFormatSettings WithShortDate(const char* format, QChar separator)
{
    TFormatSettings settings = TFormatSettings::Italian();
    settings.ShortDateFormat = QString::fromLatin1(format);
    settings.DateSeparator = separator;
    return settings;
}

} // namespace

TEST_F(DateText, DateFromYmdNeedsACalendarDate)
{
    // Ymd values are written as yyyymmdd. Days missing from the calendar, such as 2023-02-29 and
    // 2024-04-31, give 0, and so do day 0, month 13, negatives and int max. Short values take
    // years below 100 as 20xx: 240131 reads as year 24, month 01, day 31, giving 2024-01-31, and
    // 131 reads as year 0, giving 2000-01-31.
    const struct
    {
        int Ymd;
        TDateTime Expected;
    } cases[] = {
        {20240131, EncodeDate(2024, 1, 31)},
        {20240229, EncodeDate(2024, 2, 29)},
        {20230229, 0},
        {20240431, 0},
        {20241232, 0},
        {20241301, 0},
        {20240100, 0},
        {240131, EncodeDate(2024, 1, 31)},
        {131, EncodeDate(2000, 1, 31)},
        {10000101, EncodeDate(1000, 1, 1)},
        {99991231, EncodeDate(9999, 12, 31)},
        {0, 0},
        {-20240131, 0},
        {std::numeric_limits<int>::max(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateFromYmd(c.Ymd), c.Expected) << c.Ymd;
}

TEST_F(DateText, DateFromYmdTextReadsOnlyDigitsAfterLeadingBlanks)
{
    // Leading spaces are skipped, but a tab in front, a trailing space, a dash or a letter O in
    // place of a zero gives 0.
    ExpectDates(DateFromYmdText, {
                                     {u"20240229", EncodeDate(2024, 2, 29)},
                                     {u"20230229", 0},
                                     {u"240131", EncodeDate(2024, 1, 31)},
                                     {u"2024013", 0},
                                     {u"0", 0},
                                     {u"", 0},
                                     {u"20240131 ", 0},
                                     {u"  20240131", EncodeDate(2024, 1, 31)},
                                     {u"\t20240131", 0},
                                     {u"2024-01-31", 0},
                                     {u"-20240131", 0},
                                     {u"99999999999", 0},
                                     {u"2024O131", 0},
                                 });
}

TEST_F(DateText, YmdFromDateIgnoresTheTimeAndTheNoDateValues)
{
    // The time of day is dropped, so 18:00 on 2024-01-31 still gives 20240131. Only exact 0 and
    // NullDateTime mean no date: 0.5 is noon of the zero date and gives 18991230. 2 is 1900-01-01.
    // NaN, infinity and 1e12 days give 0.
    EXPECT_EQ(YmdFromDate(EncodeDateTime(2024, 1, 31, 18, 0, 0)), 20240131);
    EXPECT_EQ(YmdFromDate(NullDateTime), 0);
    EXPECT_EQ(YmdFromDate(0), 0);
    EXPECT_EQ(YmdFromDate(0.5), 18991230);
    EXPECT_EQ(YmdFromDate(2), 19000101);
    EXPECT_EQ(YmdFromDate(std::nan("")), 0);
    EXPECT_EQ(YmdFromDate(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(YmdFromDate(1e12), 0);
}

TEST_F(DateText, DateTextsFromYmdUseTheShortDate)
{
    EXPECT_EQ(DateTextFromYmd(20240131), QStringLiteral("31/01/2024"));
    EXPECT_EQ(DateTextFromYmd(0), QString());
    EXPECT_EQ(DateTextFromYmd(-5), QString());
    // 20241301 is not a calendar date, yet it shows as the zero date 30/12/1899 rather than as an
    // empty string.
    EXPECT_EQ(DateTextFromYmd(20241301), QStringLiteral("30/12/1899"));
    const struct
    {
        const char16_t* Text;
        const char16_t* Expected;
    } cases[] = {
        {u"20240131", u"31/01/2024"},
        {u"20241301", u"30/12/1899"},
        {u"0", u""},
        {u"", u""},
        {u"abc", u""},
        {u"20240131x", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTextFromYmdText(U(c.Text)), U(c.Expected)) << U(c.Text).toStdString();
}

TEST_F(DateText, NormalizeLooksAtTheThirdAndFifthCharacters)
{
    const struct
    {
        const char16_t* Text;
        const char16_t* Expected;
    } cases[] = {
        {u"31.1.2024", u"31/1/2024"},
        {u"31-1-2024", u"31/1/2024"},
        {u"31 1 2024", u"31/1/2024"},
        {u"31/1/2024", u"31/1/2024"},
        // The sixth character is not looked at, so two-digit months stay as written.
        {u"31.01.2024", u"31.01.2024"},
        {u"31.1-2024", u"31.1-2024"},
        {u"1.1", u"1.1"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeDateSeparators(U(c.Text)), U(c.Expected)) << U(c.Text).toStdString();
    // With "-" as the separator in the settings, slashes become dashes, so the target character
    // comes from the current settings.
    TScopedFormatSettings dashes(WithShortDate("dd-mm-yyyy", QLatin1Char('-')));
    EXPECT_EQ(NormalizeDateSeparators(QStringLiteral("31/1/2024")), QStringLiteral("31-1-2024"));
}

TEST_F(DateText, IsDateTextReadsTheLocaleShortDate)
{
    // The clock is fixed because the meaning of "31/01/24" depends on today.
    TScopedClock clock(EncodeDate(2026, 6, 1));
    const struct
    {
        const char16_t* Text;
        bool Expected;
    } cases[] = {
        {u"31/01/2024", true},   {u"31.1.2024", true},
        {u"31-1-2024", true},    {u"1/1/2024", true},
        {u"31/01/24", true},     {u" 31/01/2024 ", true},
        {u"31.01.2024", false},  {u"", false},
        {u"//", false},          {u" - . /", false},
        {u"30/12/1899", false},  {u"31/02/2024", false},
        {u"31/01", false},       {u"abc", false},
        {u"01/01/0000", false},  {u"31/01/2024x", false},
        {u"31/01/20245", false}, {u"001/01/2024", false},
        {u"31/13/2024", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDateText(U(c.Text)), c.Expected) << U(c.Text).toStdString();
}

TEST_F(DateText, TwoDigitYearsFallWithinFiftyYearsOfToday)
{
    // With today at 2026-06-01, two-digit years cover 1977 to 2076: 76 becomes 2076 and 77 becomes
    // 1977.
    TScopedClock clock(EncodeDate(2026, 6, 1));
    EXPECT_EQ(YmdFromDateText(QStringLiteral("31/01/24")), 20240131);
    EXPECT_EQ(YmdFromDateText(QStringLiteral("31/01/76")), 20760131);
    EXPECT_EQ(YmdFromDateText(QStringLiteral("31/01/77")), 19770131);
    // A four-digit year is kept as written, so year 124 gives the seven-digit 1240131.
    EXPECT_EQ(YmdFromDateText(QStringLiteral("31/01/0124")), 1240131);
}

TEST_F(DateText, TheOrderOfDayMonthAndYearComesFromTheShortDateFormat)
{
    {
        TScopedFormatSettings us(WithShortDate("m/d/yyyy", QLatin1Char('/')));
        EXPECT_EQ(YmdFromDateText(QStringLiteral("01/31/2024")), 20240131);
        // With "m/d/yyyy", "31/01/2024" has month 31 and gives 0.
        EXPECT_EQ(YmdFromDateText(QStringLiteral("31/01/2024")), 0);
    }
    {
        TScopedFormatSettings iso(WithShortDate("yyyy-mm-dd", QLatin1Char('-')));
        EXPECT_EQ(YmdFromDateText(QStringLiteral("2024-01-31")), 20240131);
        EXPECT_TRUE(IsDateText(QStringLiteral("2024-01-31")));
    }
    // The scopes have closed, so the fixture's day-first Italian order is back.
    EXPECT_EQ(YmdFromDateText(QStringLiteral("31/01/2024")), 20240131);
    EXPECT_EQ(YmdFromDateText(QStringLiteral("garbage")), 0);
}

TEST_F(DateText, DateFromTextReadsTheFormsOfOtherPrograms)
{
    // Accepts ISO yyyy-mm-dd with two-digit parts, eight-digit yyyymmdd and locale short dates.
    // One-digit ISO parts, a year first with slashes, invalid months and non-ASCII digits give 0.
    ExpectDates(DateFromText, {
                                  {u"2024-01-31", EncodeDate(2024, 1, 31)},
                                  {u"20240131", EncodeDate(2024, 1, 31)},
                                  {u"31/01/2024", EncodeDate(2024, 1, 31)},
                                  {u"31.1.2024", EncodeDate(2024, 1, 31)},
                                  {u"2024-13-01", 0},
                                  {u"20241301", 0},
                                  {u"2024-1-31", 0},
                                  {u"2024-01-3x", 0},
                                  {u"2024/01/31", 0},
                                  {u"", 0},
                                  {u"\uff12\uff10\uff12\uff14\uff10\uff11\uff13\uff11", 0},
                              });
}

TEST(DateTextValidity, OnlyZeroAndNullDateTimeAreInvalid)
{
    // A plain TEST with no fixture, because validity does not depend on the format settings.
    // Fractions and negative days are valid.
    EXPECT_FALSE(IsValidDateTime(NullDateTime));
    EXPECT_FALSE(IsValidDateTime(0));
    EXPECT_TRUE(IsValidDateTime(0.5));
    EXPECT_TRUE(IsValidDateTime(-1));
    EXPECT_TRUE(IsValidDateTime(EncodeDate(2024, 1, 31)));
}

TEST_F(DateText, TimeFromTextRoundsToWholeSeconds)
{
    // Six digits read as hhmmss, four as hhmm and three as hmm, and a lone number is hours. Any
    // fraction of a second is dropped, parts after the third are ignored, and blanks and control
    // characters around the text are skipped.
    ExpectDates(TimeFromText, {
                                  {u"143015", EncodeTime(14, 30, 15)},
                                  {u"14:30", EncodeTime(14, 30, 0)},
                                  {u"14.30", EncodeTime(14, 30, 0)},
                                  {u"1430", EncodeTime(14, 30, 0)},
                                  {u"930", EncodeTime(9, 30, 0)},
                                  {u"9:30", EncodeTime(9, 30, 0)},
                                  {u"9", EncodeTime(9, 0, 0)},
                                  {u"24", 1},
                                  {u"23:60", 1},
                                  {u"24:00:00", EncodeTime(23, 0, 0)},
                                  {u"23:60:30", 0},
                                  {u"-1", 0},
                                  {u"abc", 0},
                                  {u"", 0},
                                  {u"23:59:59.9", EncodeTime(23, 59, 59)},
                                  {u"14:30:15", EncodeTime(14, 30, 15)},
                                  {u"14.30.15,7", EncodeTime(14, 30, 15)},
                                  {u"12:30:45:99:99", EncodeTime(12, 30, 45)},
                                  {u"00:00:01", EncodeTime(0, 0, 1)},
                                  {u":30", 0},
                                  {u"99:99:99", 0},
                                  {u"  9:30\t", EncodeTime(9, 30, 0)},
                                  {u"\x01"
                                   u"14:30\x02",
                                   EncodeTime(14, 30, 0)},
                              });
}

TEST_F(DateText, HoursFromTimeTextSumsAndCapsTheParts)
{
    const struct
    {
        const char16_t* Text;
        double Expected;
    } cases[] = {
        {u"9", 9},        {u"24", 24},       {u"25", 0},     {u",5", 0.5},
        {u"14:30", 14.5}, {u"24:00:00", 23}, {u"23:60", 24}, {u"23:60:30", 0},
        {u"10:90", 11},   {u"", 0},          {u"  ", 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(HoursFromTimeText(U(c.Text)), c.Expected, 1e-12) << U(c.Text).toStdString();
}

TEST_F(DateText, TheLocaleTimeSeparatorSplitsTimes)
{
    TFormatSettings settings = TFormatSettings::Italian();
    // Times are split on the time separator from the settings, so "h" splits "14h30".
    settings.TimeSeparator = QLatin1Char('h');
    TScopedFormatSettings hours(settings);
    EXPECT_EQ(TimeFromText(QStringLiteral("14h30")), EncodeTime(14, 30, 0));
    EXPECT_EQ(TimeFromText(QStringLiteral("14h30h15")), EncodeTime(14, 30, 15));
}

TEST_F(DateText, LongAndStrangeTextsReadAsNothing)
{
    // A text of a hundred thousand nines gives nothing rather than an overflowed value.
    const QString nines(100000, QLatin1Char('9'));
    EXPECT_EQ(TimeFromText(nines), 0);
    EXPECT_EQ(DateFromText(nines), 0);
    EXPECT_EQ(DateFromYmdText(nines), 0);
    EXPECT_FALSE(IsDateText(QStringLiteral("31/01/") + nines));
    // Digits of another script are not read as time digits.
    EXPECT_EQ(TimeFromText(U(u"\u0661\u0664:\u0663\u0660")), 0);
}
