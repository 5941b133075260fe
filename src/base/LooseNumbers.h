// Lenient readers for numbers typed by people or written by other programs; 0 when unreadable.
#pragma once

#include <QString>
#include <QtGlobal>

// Decimal separator from FormatSettings(); no thousands separators. When the whole text is
// not a number, the characters that cannot belong to one are dropped and the rest is read.
double TextToFloatLoose(const QString& text);
// Decimal only (no hexadecimal prefixes); a value beyond the type's range reads as 0.
int TextToIntLoose(const QString& text);
qint64 TextToInt64Loose(const QString& text);

// The sign of b - a, or 0 when they differ by at most tolerance (plus 1e-12 for the rounding
// of date-time sums): -1 when a > b, +1 when a < b.
int CompareWithTolerance(double tolerance, double a, double b);
