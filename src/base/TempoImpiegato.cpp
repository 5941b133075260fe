/*
 * Builds the elapsed-time text from Now() minus start: whole days first, then the fraction decoded
 * into hours, minutes, seconds and milliseconds, each followed by its translated label.
 */
#include "base/TempoImpiegato.h"

#include "base/DateFormat.h"
#include "base/TextUtils.h"
#include "base/Translate.h"

#include <cmath>

namespace {

QString TwoDigits(int value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

struct TElapsedText
{
    QString Text;
    bool Shown = false;

    // Units stay hidden until the first nonzero one; after that every unit is added, zeros
    // included.
    void Add(const QString& digits, bool nonZero, const char* labelKey)
    {
        if (!nonZero && !Shown)
            return;
        Text += digits + TranslateText(labelKey);
        Shown = true;
    }
};

} // namespace

QString TempoImpiegato(const QString& prefix, TDateTime start)
{
    QString result = TranslateText(prefix.toUtf8().constData());
    if (!result.isEmpty() && !EndsText(result, QStringLiteral(" ")))
        result += QLatin1Char(' ');
    const TDateTime elapsed = Now() - start;
    // trunc keeps the sign of a negative elapsed time in the days, and fabs makes the rest
    // positive for DecodeTime.
    const double days = std::trunc(elapsed);
    const TTimeParts time = DecodeTime(std::fabs(elapsed - days));
    TElapsedText text;
    text.Add(QString::number(qint64(days)), days != 0, N_("gg | giorni per TempoImpiegato"));
    text.Add(TwoDigits(time.Hour), time.Hour != 0, N_("h | ore per TempoImpiegato"));
    text.Add(TwoDigits(time.Minute), time.Minute != 0, N_("m | minuti per TempoImpiegato"));
    text.Add(TwoDigits(time.Second), time.Second != 0, N_("s | secondi per TempoImpiegato"));
    text.Add(QString::number(time.MSec).rightJustified(3, QLatin1Char('0')), time.MSec != 0,
             N_("ms | millisecondi per TempoImpiegato"));
    // For 65.123 seconds, days and hours are skipped, giving "01", "05" and "123" each with its
    // label; when every unit is zero the translated "zero" stands alone.
    result += text.Shown ? text.Text : _("zero");
    if (start <= 0)
        result +=
            QStringLiteral("   ") +
            SafeFormat(_("(ora di inizio \"%s\" probabilmente errata!)"), {DateTimeToStr(start)});
    return result;
}
