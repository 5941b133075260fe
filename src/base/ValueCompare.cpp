/*
 * Sorts values of mixed kinds by first classifying each QVariant into one of a few kinds and then
 * branching on the pair of kinds. An empty value is compared with zero, an empty text or a
 * no-date, according to the other side's kind. Integers compare exactly across signedness, and a
 * tolerance enters once a floating value is involved. Texts meeting numbers are read loosely as
 * numbers, and dates compare by their TDateTime with no-dates last. CellValueForCompare wraps
 * cells of date-time fields so that their stored double is classified as a date-time, not as
 * floating.
 */
#include "base/ValueCompare.h"

#include "base/DateText.h"
#include "base/LooseNumbers.h"
#include "base/MemTable.h"
#include "base/TextUtils.h"

#include <QDate>
#include <QDateTime>

namespace {

constexpr double NumberTolerance = 1e-10;

enum class TValueKind
{
    Empty,
    Integer,
    Floating,
    DateTime,
    Text,
    Other
};

TValueKind KindOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return TValueKind::Empty;
    // Bool is not listed, so a bool is Other and compares equal to every value.
    switch (value.typeId()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TValueKind::Integer;
    case QMetaType::Float:
    case QMetaType::Double:
        return TValueKind::Floating;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return TValueKind::DateTime;
    case QMetaType::QString:
        return TValueKind::Text;
    default:
        break;
    }
    // A custom metatype id is not a compile-time constant, so it cannot be a case label.
    return value.typeId() == qMetaTypeId<TDateTimeValue>() ? TValueKind::DateTime
                                                           : TValueKind::Other;
}

bool IsUnsigned(const QVariant& value)
{
    const int type = value.typeId();
    return type == QMetaType::UChar || type == QMetaType::UShort || type == QMetaType::UInt ||
           type == QMetaType::ULong || type == QMetaType::ULongLong;
}

template <typename T> int Sign(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Exact over the whole signed and unsigned 64-bit range.
int CompareIntegers(const QVariant& a, const QVariant& b)
{
    const bool aUnsigned = IsUnsigned(a), bUnsigned = IsUnsigned(b);
    if (aUnsigned && bUnsigned)
        return Sign(a.toULongLong(), b.toULongLong());
    // For mixed signedness, a negative signed value is below every unsigned one. Otherwise both
    // fit in unsigned 64 bits and compare there. Example: the largest quint64 against qint64 -1
    // gives 1, without -1 ever being converted to unsigned.
    if (aUnsigned)
        return b.toLongLong() < 0 ? 1 : Sign(a.toULongLong(), b.toULongLong());
    if (bUnsigned)
        return a.toLongLong() < 0 ? -1 : Sign(a.toULongLong(), b.toULongLong());
    return Sign(a.toLongLong(), b.toLongLong());
}

// -1 when a is the smaller.
int CompareNumbersWithTolerance(double a, double b)
{
    return CompareWithTolerance(NumberTolerance, b, a);
}

TDateTime DateTimeOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return DateTimeFromQDateTime(value.toDateTime());
    if (value.typeId() == QMetaType::QDate)
        return DateTimeFromQDateTime(value.toDate().startOfDay());
    // Any other value is read as a TDateTimeValue; this is reached only for values that KindOf
    // classed as DateTime.
    return value.value<TDateTimeValue>().Value;
}

bool IsNoDate(const QVariant& value)
{
    return !IsValidDateTime(DateTimeOf(value));
}

// A no-date equals an empty value, so it must sort after real dates here as well, or a
// column holding both nulls and zero dates would have no consistent order.
int CompareDates(const QVariant& a, const QVariant& b)
{
    const bool aNone = IsNoDate(a), bNone = IsNoDate(b);
    if (aNone || bNone)
        return int(aNone) - int(bNone);
    return Sign(DateTimeOf(a), DateTimeOf(b));
}

// Against an integer a number compares exactly, against a floating value with tolerance.
int CompareNumbers(const QVariant& a, TValueKind aKind, const QVariant& b, TValueKind bKind)
{
    // A floating b brings in the tolerance whatever a is; two integers take the exact 64-bit path.
    if (bKind == TValueKind::Floating)
        return CompareNumbersWithTolerance(a.toDouble(), b.toDouble());
    if (aKind == TValueKind::Integer)
        return CompareIntegers(a, b);
    return Sign(a.toDouble(), b.toDouble());
}

// A text against a number is read as that kind of number.
int CompareTextWithNumber(const QString& text, const QVariant& number, TValueKind numberKind)
{
    // The text is read as a 64-bit integer, so large integers are not rounded through double.
    if (numberKind == TValueKind::Integer)
        return CompareIntegers(QVariant(TextToInt64Loose(text)), number);
    return CompareNumbersWithTolerance(TextToFloatLoose(text), number.toDouble());
}

int CompareWithEmpty(const QVariant& value, TValueKind kind)
{
    switch (kind) {
    case TValueKind::Empty:
    case TValueKind::Other:
        return 0;
    case TValueKind::Integer:
        // Negative integers sort before an empty value and positive ones after it.
        return CompareIntegers(value, QVariant(qint64(0)));
    case TValueKind::Floating:
        return Sign(value.toDouble(), 0.0);
    case TValueKind::DateTime:
        // A real date sorts before empty, and a no-date equals it.
        return IsNoDate(value) ? 0 : -1;
    case TValueKind::Text:
        // A non-empty text is after empty; with the negation in CompareValues this puts empty
        // texts first from either side.
        return value.toString().isEmpty() ? 0 : 1;
    }
    return 0;
}

bool IsNumber(TValueKind kind)
{
    return kind == TValueKind::Integer || kind == TValueKind::Floating;
}

} // namespace

QVariant DateTimeVariant(TDateTime value)
{
    return QVariant::fromValue(TDateTimeValue{value});
}

QVariant CellValueForCompare(const TMemTable& table, int row, int field)
{
    const QVariant value = table.ValueAt(row, field);
    if (!value.isValid() || table.FieldDefs().at(field).Kind != TFieldKind::DateTime)
        return value;
    // An invalid value is passed through; otherwise the stored double is wrapped so that KindOf
    // sees a date-time.
    return DateTimeVariant(value.toDouble());
}

int CompareValues(const QVariant& a, const QVariant& b)
{
    const TValueKind aKind = KindOf(a), bKind = KindOf(b);
    if (aKind == TValueKind::Other || bKind == TValueKind::Other)
        return 0;
    // This case comes before the general empty branch so that empty against a floating value goes
    // through the same tolerance as two floating numbers.
    if (aKind == TValueKind::Empty && bKind == TValueKind::Floating)
        return CompareNumbersWithTolerance(0, b.toDouble());
    // The result is negated because CompareWithEmpty answers with the empty value on the right.
    if (aKind == TValueKind::Empty)
        return -CompareWithEmpty(b, bKind);
    if (bKind == TValueKind::Empty)
        return CompareWithEmpty(a, aKind);
    if (IsNumber(aKind) && IsNumber(bKind))
        return CompareNumbers(a, aKind, b, bKind);
    if (aKind == TValueKind::Text && IsNumber(bKind))
        return CompareTextWithNumber(a.toString(), b, bKind);
    // Mirrored so that swapping the operands always flips the answer.
    if (IsNumber(aKind) && bKind == TValueKind::Text)
        return -CompareTextWithNumber(b.toString(), a, aKind);
    if (aKind == TValueKind::DateTime && bKind == TValueKind::DateTime)
        return CompareDates(a, b);
    if (aKind == TValueKind::Text && bKind == TValueKind::Text)
        return LocaleCompareText(a.toString(), b.toString());
    // Remaining pairs, such as a date against a text or a number, compare as equal.
    return 0;
}
