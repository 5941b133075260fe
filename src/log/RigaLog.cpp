/*
 * Builds the text of one on-window log line: a date and time pattern chosen by the option flags
 * goes before the text, and lines too long for a message are cut.
 */
#include "log/RigaLog.h"

#include "base/DateFormat.h"

QString RigaLogPrefixFormat(SetOfOpzioniRigaLog options, const TFormatSettings& settings)
{
    QString format;
    if (options.testFlag(orlMostraData))
        format = QStringLiteral("dd-mmm");
    // With only orlMostraOra set, the pattern starts with the blank.
    if (options.testFlag(orlMostraOra))
        format += QLatin1Char(' ') + settings.LongTimeFormat;
    return format;
}

QString ComponiRigaLog(const QString& text, SetOfOpzioniRigaLog options, TDateTime now,
                       const TFormatSettings& settings)
{
    if (!options)
        return text;
    const QString prefix = FormatDateTime(RigaLogPrefixFormat(options, settings), now, settings);
    return prefix + QStringLiteral("  ") + text;
}

QString TagliaRigaPerMessaggio(const QString& line)
{
    if (line.size() <= MaxCaratteriRigaMessaggio)
        return line;
    // A 1500-character line becomes its first 1000 characters plus "...", 1003 in all.
    return line.left(MaxCaratteriRigaMessaggio) + QStringLiteral("...");
}
