// Whether a field of an in-memory table holds a meaningful value.
#pragma once

#include <QString>

class TMemTable;

// True when there is no such table or field, when the table has no current row (an open
// append counts as one), when the value is null, or when by its kind it holds nothing: a text
// that IsBlankOrZero, integer 0, a float within 1e-10 of 0, a date-time of 0 or NullDateTime.
// Booleans are never empty.
bool IsFieldEmpty(const TMemTable* table, const QString& field);
