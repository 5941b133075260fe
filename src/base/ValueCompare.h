// Three-way comparison of field values of any kind, as the grid sorts its rows.
#pragma once

#include "base/DateTime.h"

#include <QMetaType>
#include <QVariant>

class TMemTable;

// A date-time travels inside a QVariant as this wrapper: a plain double is a floating value,
// and the two kinds compare differently against empty values and against each other.
struct TDateTimeValue
{
    TDateTime Value = 0;
};
Q_DECLARE_METATYPE(TDateTimeValue)

QVariant DateTimeVariant(TDateTime value);

// The value of a cell with its kind made explicit (date-time fields wrapped); null when the
// row or field does not exist.
QVariant CellValueForCompare(const TMemTable& table, int row, int field);

// Kinds: empty or null (invalid QVariant), integer (any integral type but bool), floating
// (double, float), date-time (TDateTimeValue, QDateTime, QDate), text (QString); anything
// else compares as 0. -1 means a sorts first. Empty texts sort before texts; empty dates (null,
// 0 and NullDateTime alike) after dates. Numbers compare with a tolerance of 1e-10 where a
// floating value is involved, texts against numbers as loosely read numbers (either way round),
// texts against texts with LocaleCompareText.
int CompareValues(const QVariant& a, const QVariant& b);
