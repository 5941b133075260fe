/*
 * Tests the loose readers, which take numbers from text using the decimal and thousands separators
 * of the current settings. When the whole text does not read as a number, characters that cannot
 * belong to one are dropped and the rest is read. Anything still unreadable or out of range gives
 * 0. The same file tests CompareWithTolerance, which returns the sign of B − A once the difference
 * passes the tolerance.
 */
#include "base/LooseNumbers.h"
#include "base/DateTime.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

QString U(const char16_t* text)
{
    return QString::fromUtf16(text);
}

class LooseNumbers : public ::testing::Test
{
protected:
    TScopedFormatSettings FItalian;
};

// Swaps the Italian roles, making "." the decimal separator and "," the thousands separator.
TFormatSettings WithDecimalPoint()
{
    TFormatSettings settings = TFormatSettings::Italian();
    settings.DecimalSeparator = QLatin1Char('.');
    settings.ThousandSeparator = QLatin1Char(',');
    return settings;
}

} // namespace

TEST_F(LooseNumbers, FloatsWithADecimalComma)
{
    const struct
    {
        const char16_t* Text;
        double Expected;
    } cases[] = {
        {u"12,5", 12.5},
        {u"-3,25", -3.25},
        {u"+,5", 0.5},
        {u"5,", 5},
        {u"1e3", 1000},
        {u"1,5E-2", 0.015},
        {u"12,5 ", 12.5},
        {u"...", 0},
        {u"", 0},
        {u"   ", 0},
        {u"\t\r\n", 0},
        {u"0", 0},
        {u"abc", 0},
        {u"e", 0},
        {u"--1", 0},
        // Whatever cannot belong to a number is dropped when the whole text does not read.
        {u"abc12,5xyz", 12.5},
        {u" 7", 7},
        {u"\u20ac 3,5", 3.5},
        {u"\x01"
         u"42\x02",
         42},
        {u"12.5", 125},
        // Beyond the range of a double: unreadable, not infinite.
        {u"1e400", 0},
        {u"-1e400", 0},
        // Too small to represent is as good as 0.
        {u"1e-400", 0},
        {u"+2,5e+2", 250},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TextToFloatLoose(U(c.Text)), c.Expected) << U(c.Text).toStdString();
}

TEST_F(LooseNumbers, IntegersWithADecimalComma)
{
    const struct
    {
        const char16_t* Text;
        int Expected;
    } cases[] = {
        {u"1.234", 1234},
        {u"12,5", 0},
        {u"abc12", 12},
        {u"12abc", 12},
        {u"1-2", 0},
        {u"", 0},
        {u"0", 0},
        {u"+7", 7},
        {u"-7", -7},
        {u"-", 0},
        {u"e5", 5},
        {u" 42", 42},
        {u"4 2", 42},
        {u"x", 0},
        {u"2147483647", std::numeric_limits<int>::max()},
        {u"-2147483648", std::numeric_limits<int>::min()},
        {u"2147483648", 0},
        {u"-2147483649", 0},
        // Digits of other scripts are not decimal digits here.
        {u"\u0661\u0662", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToIntLoose(U(c.Text)), c.Expected) << U(c.Text).toStdString();
    // Ten thousand nines overflow and give 0.
    EXPECT_EQ(TextToIntLoose(QString(10000, QLatin1Char('9'))), 0);
}

TEST_F(LooseNumbers, Int64KeepsItsWholeRange)
{
    const struct
    {
        const char16_t* Text;
        qint64 Expected;
    } cases[] = {
        {u"2147483648", Q_INT64_C(2147483648)},
        {u"1.234.567.890.123", Q_INT64_C(1234567890123)},
        {u"9223372036854775807", std::numeric_limits<qint64>::max()},
        {u"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {u"9223372036854775808", 0},
        {u"-9223372036854775809", 0},
        {u"12,5", 0},
        {u"size: 77 bytes", 77},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToInt64Loose(U(c.Text)), c.Expected) << U(c.Text).toStdString();
}

TEST(LooseNumbersPoint, TheDecimalSeparatorComesFromTheSettings)
{
    TScopedFormatSettings point(WithDecimalPoint());
    EXPECT_DOUBLE_EQ(TextToFloatLoose(QStringLiteral("12.5")), 12.5);
    // With the roles swapped, "," is now the separator that is dropped.
    EXPECT_DOUBLE_EQ(TextToFloatLoose(QStringLiteral("12,5")), 125);
    EXPECT_DOUBLE_EQ(TextToFloatLoose(QStringLiteral("...")), 0);
    EXPECT_EQ(TextToIntLoose(QStringLiteral("12.5")), 0);
    EXPECT_EQ(TextToIntLoose(QStringLiteral("1,234")), 1234);
}

TEST(CompareWithTolerance, IsTheSignOfTheDifferenceOutsideTheTolerance)
{
    const double hour = 1.0 / 24;
    // Three seconds, in days.
    const double tolerance = 3 * OneSecond;
    const struct
    {
        double A;
        double B;
        int Expected;
    } cases[] = {
        {hour, hour + 2 * OneSecond, 0},  {hour, hour + 4 * OneSecond, 1},
        {hour, hour - 4 * OneSecond, -1}, {hour, hour + 3 * OneSecond, 0},
        {hour, hour - 3 * OneSecond, 0},  {hour, hour, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareWithTolerance(tolerance, c.A, c.B), c.Expected) << c.B - c.A;
    // The extra 1e-12 absorbs rounding at the edge even with no tolerance.
    EXPECT_EQ(CompareWithTolerance(0, 1.0, 1.0 + 5e-13), 0);
    EXPECT_EQ(CompareWithTolerance(0, 1.0, 1.0 + 1e-11), 1);
}
