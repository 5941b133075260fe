/*
 * Checks CompareValues, which orders two QVariants as -1, 0 or 1 across empty values, integers,
 * reals, dates, texts and other kinds. Integers compare exactly and reals within a small
 * tolerance. Dates compare only with dates, and texts use the same collation as LocaleCompareText.
 * The last test checks that CellValueForCompare gives cells of a TMemTable in those same forms,
 * including an invalid variant for empty or missing cells.
 */
#include "base/ValueCompare.h"
#include "base/MemTable.h"

#include "support/ScopedLocale.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

class ValueCompare : public ::testing::Test
{
protected:
    TScopedFormatSettings FItalian;
    TScopedDefaultLocale FItalianCollation;
};

QVariant Text(const char16_t* text)
{
    return QVariant(QString::fromUtf16(text));
}

// Takes qint64, so every integer case holds a 64-bit variant.
QVariant Int(qint64 value)
{
    return QVariant(value);
}

QVariant Real(double value)
{
    return QVariant(value);
}

// Dates are wrapped by DateTimeVariant as TDateTimeValue, not as QDate.
QVariant Day(int year, int month, int day)
{
    return DateTimeVariant(EncodeDate(year, month, day));
}

// Name labels a failing case, and Expected is exactly -1, 0 or 1.
struct TCompareCase
{
    const char* Name;
    QVariant A;
    QVariant B;
    int Expected;
};

void ExpectComparisons(const std::vector<TCompareCase>& cases)
{
    for (const TCompareCase& c : cases)
        EXPECT_EQ(CompareValues(c.A, c.B), c.Expected) << c.Name;
}

} // namespace

// Against numbers, an empty value acts as zero: below 5, above -5, equal to 0 and to 1e-11.
// Against dates it counts as no date, so it sorts after a real date and equals the zero date and
// NullDateTime. Against text it equals "" and sorts before "abc".
TEST_F(ValueCompare, EmptyValuesAgainstEveryKind)
{
    const QVariant empty;
    ExpectComparisons({
        {"empty-empty", empty, empty, 0},
        {"empty-int+", empty, Int(5), -1},
        {"empty-int-", empty, Int(-5), 1},
        {"empty-int0", empty, Int(0), 0},
        {"empty-tiny float", empty, Real(1e-11), 0},
        {"empty-float", empty, Real(0.5), -1},
        {"empty-date", empty, Day(2024, 1, 31), 1},
        {"empty-date0", empty, DateTimeVariant(0), 0},
        {"empty-null date", empty, DateTimeVariant(NullDateTime), 0},
        {"empty-empty text", empty, Text(u""), 0},
        {"empty-text", empty, Text(u"abc"), -1},
        {"int-empty", Int(5), empty, 1},
        {"float-empty", Real(-0.5), empty, -1},
        {"date-empty", Day(2024, 1, 31), empty, -1},
        {"null date-empty", DateTimeVariant(NullDateTime), empty, 0},
        {"text-empty", Text(u"abc"), empty, 1},
        {"empty text-empty", Text(u""), empty, 0},
    });
}

// qint64 max and max - 1 become the same double, so only an exact integer comparison tells them
// apart. Signed and unsigned values also compare by value: quint64 max is above -1. A difference
// of 5e-11 still counts as equal, but 0.1 does not.
TEST_F(ValueCompare, NumbersByValueOrWithTolerance)
{
    const QVariant uMax(std::numeric_limits<quint64>::max());
    const QVariant uMaxLess(std::numeric_limits<quint64>::max() - 1);
    const qint64 big = std::numeric_limits<qint64>::max();
    ExpectComparisons({
        {"9-10", Int(9), Int(10), -1},
        {"10-9", Int(10), Int(9), 1},
        {"3-3", Int(3), QVariant(3), 0},
        // Beyond the precision of a double the comparison stays exact.
        {"max-(max-1)", Int(big), Int(big - 1), 1},
        {"umax-(umax-1)", uMax, uMaxLess, 1},
        {"umax--1", uMax, Int(-1), 1},
        {"min-u0", Int(std::numeric_limits<qint64>::min()), QVariant(quint64(0)), -1},
        {"int-close float", Int(1), Real(1 + 1e-11), 0},
        {"int-float", Int(1), Real(1.5), -1},
        {"float-float close", Real(1), Real(1 + 5e-11), 0},
        {"float-float", Real(1), Real(1.1), -1},
        {"float-int", Real(2.5), Int(2), 1},
        {"float(f32)-int", QVariant(2.5f), Int(3), -1},
        {"short-uchar", QVariant(short(-3)), QVariant::fromValue<uchar>(3), -1},
    });
}

// A date against any other kind gives 0. The zero date counts as no date, so it sorts after
// 1900-01-01 and equals NullDateTime, while -1 is a real date. A TDateTimeValue and a QDateTime,
// or a QDate, compare by the moment they hold.
TEST_F(ValueCompare, DatesCompareOnlyWithDates)
{
    const QDateTime noon(QDate(2024, 1, 31), QTime(12, 0));
    ExpectComparisons({
        {"date-date", Day(2024, 1, 30), Day(2024, 1, 31), -1},
        {"date-date reversed", Day(2024, 1, 31), Day(2024, 1, 30), 1},
        {"date-same", Day(2024, 1, 31), Day(2024, 1, 31), 0},
        {"no date-date", DateTimeVariant(0), Day(1900, 1, 1), 1},
        {"date-null date", Day(2024, 1, 31), DateTimeVariant(NullDateTime), -1},
        {"zero-null date", DateTimeVariant(0), DateTimeVariant(NullDateTime), 0},
        {"before the zero date", DateTimeVariant(-1), Day(2024, 1, 31), -1},
        {"date-QDateTime", DateTimeVariant(EncodeDateTime(2024, 1, 31, 12, 0, 0)), QVariant(noon),
         0},
        {"QDate-date", QVariant(QDate(2024, 1, 30)), Day(2024, 1, 31), -1},
        {"date-int", Day(2024, 1, 31), Int(1), 0},
        {"float-date", Real(1e9), Day(2024, 1, 31), 0},
        {"date-text", Day(2024, 1, 31), Text(u"zzz"), 0},
        {"text-date", Text(u"zzz"), Day(2024, 1, 31), 0},
    });
}

TEST_F(ValueCompare, TextsAgainstTextsAndNumbers)
{
    // Text against a number is read as a number in the Italian settings, so "2,5" equals 2.5, and
    // "abc" against 0 gives 0. Text against text ignores case only and follows collation.
    ExpectComparisons({
        {"10-9", Text(u"10"), Int(9), 1},
        {"9-10 mirrored", Int(9), Text(u"10"), -1},
        {"abc-0", Text(u"abc"), Int(0), 0},
        {"2,5-2.5", Text(u"2,5"), Real(2.5), 0},
        {"3-2.5", Text(u"3"), Real(2.5), 1},
        {"2.5-3 mirrored", Real(2.5), Text(u"3"), -1},
        {"case", Text(u"abc"), Text(u"ABC"), 0},
        {"abc-abd", Text(u"abc"), Text(u"abd"), -1},
        {"b-A", Text(u"b"), Text(u"A"), 1},
        {"accent", Text(u"\u00e0"), Text(u"B"), -1},
    });
}

// Booleans and byte arrays give 0 against anything, even an empty value.
TEST_F(ValueCompare, OtherKindsCompareAsEqual)
{
    ExpectComparisons({
        {"bool-int", QVariant(true), Int(1), 0},
        {"bytes-text", QVariant(QByteArray("a")), Text(u"b"), 0},
        {"empty-bool", QVariant(), QVariant(false), 0},
        {"text-bool", Text(u"a"), QVariant(true), 0},
    });
}

TEST_F(ValueCompare, SortingPutsEmptyTextsFirstAndEmptyDatesLast)
{
    QList<QVariant> texts = {Text(u"b"), Text(u""), Text(u"A"), QVariant(), Text(u"c")};
    // Stable sort with CompareValues < 0 as the order. The empty text and the invalid variant
    // equal each other, so both come first in their original order.
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QVariant& a, const QVariant& b) { return CompareValues(a, b) < 0; });
    QStringList sortedTexts;
    for (const QVariant& value : texts)
        sortedTexts << value.toString();
    EXPECT_EQ(sortedTexts, (QStringList{QString(), QString(), QStringLiteral("A"),
                                        QStringLiteral("b"), QStringLiteral("c")}));

    const TDateTime d1 = EncodeDate(2024, 1, 1), d2 = EncodeDate(2024, 6, 1);
    QList<QVariant> dates = {DateTimeVariant(d2), DateTimeVariant(0), DateTimeVariant(d1),
                             QVariant(), DateTimeVariant(NullDateTime)};
    std::stable_sort(dates.begin(), dates.end(),
                     [](const QVariant& a, const QVariant& b) { return CompareValues(a, b) < 0; });
    // Real dates come first in ascending order. The zero date, the invalid variant and
    // NullDateTime all equal one another and sort after them.
    EXPECT_EQ(dates.at(0).value<TDateTimeValue>().Value, d1);
    EXPECT_EQ(dates.at(1).value<TDateTimeValue>().Value, d2);
    for (int i = 2; i < dates.size(); ++i)
        EXPECT_EQ(CompareValues(dates.at(i), QVariant()), 0) << i;
    // Zero dates, NullDateTime and nulls keep their original order among themselves.
    EXPECT_EQ(dates.at(2).value<TDateTimeValue>().Value, 0);
    EXPECT_FALSE(dates.at(3).isValid());
    EXPECT_EQ(dates.at(4).value<TDateTimeValue>().Value, NullDateTime);
}

TEST_F(ValueCompare, TableCellsCarryTheirKind)
{
    // Row 0 has all three fields set and row 1 is posted with none.
    TMemTable table;
    table.SetFieldDefs({{QStringLiteral("NomeFile"), TFieldKind::Text},
                        {QStringLiteral("Dimensione"), TFieldKind::Integer},
                        {QStringLiteral("DataNew"), TFieldKind::DateTime}});
    table.Append();
    table.SetValue(QStringLiteral("NomeFile"), QStringLiteral("a.exe"));
    table.SetValue(QStringLiteral("Dimensione"), 10);
    table.SetValue(QStringLiteral("DataNew"), EncodeDate(2024, 1, 31));
    table.Post();
    table.Append();
    table.Post();

    // Row and column are 0-based. A DateTime column gives a TDateTimeValue and an Integer column a
    // qint64. An unset cell, row 5 or column 7 gives an invalid variant.
    const QVariant date = CellValueForCompare(table, 0, 2);
    EXPECT_EQ(date.typeId(), qMetaTypeId<TDateTimeValue>());
    EXPECT_EQ(date.value<TDateTimeValue>().Value, EncodeDate(2024, 1, 31));
    EXPECT_EQ(CellValueForCompare(table, 0, 1), QVariant(qint64(10)));
    EXPECT_FALSE(CellValueForCompare(table, 1, 2).isValid());
    EXPECT_FALSE(CellValueForCompare(table, 5, 0).isValid());
    EXPECT_FALSE(CellValueForCompare(table, 0, 7).isValid());
    // An empty date sorts after a real one, unlike an empty number or text.
    EXPECT_EQ(CompareValues(CellValueForCompare(table, 1, 2), date), 1);
    // An empty Integer cell is treated as zero, so it sorts before 10.
    EXPECT_EQ(CompareValues(CellValueForCompare(table, 1, 1), CellValueForCompare(table, 0, 1)),
              -1);
}
