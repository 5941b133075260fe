/*
 * Turns transfer figures into display text and progress thousandths. Byte counts use decimal units
 * with one decimal and the locale's decimal separator, time left reads as seconds, minutes and
 * seconds, or hours and minutes, and the available parts are joined with a middle dot.
 */
#include "net/TransferFigures.h"

#include "base/FormatSettings.h"
#include "base/TextUtils.h"
#include "base/Translate.h"

#include <QStringList>

#include <algorithm>

namespace {

const QString Separator = QStringLiteral(" \u00B7 ");

QString OneDecimal(double value)
{
    QString text = QString::number(value, 'f', 1);
    // QString::number always writes a point, which is swapped for the configured separator.
    text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return text;
}

QString TimeLeftText(qint64 seconds)
{
    const QString twoDigits = QStringLiteral("%1");
    // 45 gives "45 s", 125 gives "2 min 05 s", 3725 gives "1 h 02 min": seconds are dropped from
    // an hour upward.
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral(" s");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral(" min ") +
               twoDigits.arg(seconds % 60, 2, 10, QLatin1Char('0')) + QStringLiteral(" s");
    return QString::number(seconds / 3600) + QStringLiteral(" h ") +
           twoDigits.arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')) + QStringLiteral(" min");
}

} // namespace

int TTransferFigures::Permille() const
{
    if (!TotalKnown())
        return 0;
    // 400 of 1000 bytes gives 400; receiving more than the announced total is clamped to 1000.
    return int(std::clamp<qint64>(Received * 1000 / Total, 0, 1000));
}

QString ByteCountText(qint64 bytes)
{
    // Decimal units, as link speeds and disk sizes are sold.
    constexpr double Kilo = 1000.0;
    // The bounds are strict: 999 gives "999 B", 1500 gives "1,5 kB" with a comma separator,
    // 2500000 gives "2,5 MB".
    if (bytes < Kilo)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < Kilo * Kilo)
        return OneDecimal(double(bytes) / Kilo) + QStringLiteral(" kB");
    if (bytes < Kilo * Kilo * Kilo)
        return OneDecimal(double(bytes) / (Kilo * Kilo)) + QStringLiteral(" MB");
    return OneDecimal(double(bytes) / (Kilo * Kilo * Kilo)) + QStringLiteral(" GB");
}

QString TransferFiguresText(const TTransferFigures& figures)
{
    QStringList parts;
    const QString received = ByteCountText(figures.Received);
    parts << (figures.TotalKnown()
                  ? SafeFormat(_("%s di %s"), {received, ByteCountText(figures.Total)})
                  : received);
    // A zero rate and a SecondsLeft of -1 are left out, so the text can be just the received
    // count.
    if (figures.BytesPerSecond > 0)
        parts << ByteCountText(qint64(figures.BytesPerSecond)) + QStringLiteral("/s");
    if (figures.SecondsLeft >= 0)
        parts << SafeFormat(_("%s rimanenti"), {TimeLeftText(figures.SecondsLeft)});
    return parts.join(Separator);
}
