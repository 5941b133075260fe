// The text of the time elapsed since a start, as trace lines and summaries show it.
#pragma once

#include "base/DateTime.h"

#include <QString>

// prefix (translated) + for example "01m 05s 123ms "; once a unit is shown every smaller one
// is too. A start of 0 or less adds a warning that it is probably wrong.
QString TempoImpiegato(const QString& prefix, TDateTime start);
