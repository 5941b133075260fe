// The text of one line of the on-window log: date and time prefix, and the cut for long lines.
#pragma once

#include "base/DateTime.h"
#include "base/FormatSettings.h"

#include <QFlags>
#include <QString>

enum TOpzioneRigaLog : unsigned
{
    orlMostraData = 0x1,
    orlMostraOra = 0x2,
};
Q_DECLARE_FLAGS(SetOfOpzioniRigaLog, TOpzioneRigaLog)
Q_DECLARE_OPERATORS_FOR_FLAGS(SetOfOpzioniRigaLog)

// "dd-mmm", then a blank and the long time; empty options give the empty pattern.
QString RigaLogPrefixFormat(SetOfOpzioniRigaLog options,
                            const TFormatSettings& settings = FormatSettings());

// prefix (with two blanks after it) + text; with empty options the text alone.
QString ComponiRigaLog(const QString& text, SetOfOpzioniRigaLog options, TDateTime now,
                       const TFormatSettings& settings = FormatSettings());

// Lines longer than the message window should carry keep their first 1000 characters and "...".
inline constexpr int MaxCaratteriRigaMessaggio = 1000;
QString TagliaRigaPerMessaggio(const QString& line);
