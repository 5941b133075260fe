// Date-time patterns: yyyy yy mmmm mmm mm m dddd ddd dd d hh h nn n ss s zzz zz z,
// quoted literals ('...' or "..."), "/" and ":" as the locale's separators.
#pragma once

#include "base/DateTime.h"
#include "base/FormatSettings.h"

// Pattern letters are read without regard to case; "m" is always the month and "n" the
// minute, so a pattern never depends on what stands before it.
QString FormatDateTime(const QString& pattern, TDateTime value,
                       const TFormatSettings& settings = FormatSettings());
// The locale's short date and long time.
QString DateToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
QString TimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
