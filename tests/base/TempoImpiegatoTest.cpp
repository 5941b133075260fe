/*
 * Checks that TempoImpiegato writes the time since a start moment in Italian, with the clock set
 * to a fixed value for each case.
 */
#include "base/TempoImpiegato.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(TempoImpiegato, ShowsEveryUnitFromTheFirstNonZeroOne)
{
    TScopedFormatSettings italian;
    const TDateTime start = EncodeDateTime(2026, 3, 1, 8, 0, 0);
    TScopedClock clock(start);
    struct TCase
    {
        TDateTime Elapsed;
        const char* Prefix;
        const char* Expected;
    };
    // Units start from the first non-zero one and every unit below it follows, zeros included:
    // 65.123 s gives "01m 05s 123ms ", and 3 h 5 s gives "03h 00m 05s 000ms ". Nothing under a
    // millisecond gives "zero". A blank is added after a prefix that does not end in one ("Fatto"
    // becomes "Fatto zero"), but not after an empty prefix.
    const TCase cases[] = {
        {65.123 * OneSecond, "Tempo impiegato: ", "Tempo impiegato: 01m 05s 123ms "},
        {1 + 2 * OneHour, "Tempo impiegato: ", "Tempo impiegato: 1gg 02h 00m 00s 000ms "},
        {0, "Tempo impiegato: ", "Tempo impiegato: zero"},
        {0.0004 * OneSecond, "Fatto", "Fatto zero"},
        {7 * OneSecond, "", "07s 000ms "},
        {3 * OneHour + 5 * OneSecond, "T:", "T: 03h 00m 05s 000ms "},
    };
    for (const TCase& c : cases) {
        clock.Set(start + c.Elapsed);
        EXPECT_EQ(TempoImpiegato(QString::fromUtf8(c.Prefix), start), QString::fromUtf8(c.Expected))
            << c.Expected;
    }
}

TEST(TempoImpiegato, AStartOfZeroIsFlagged)
{
    TScopedFormatSettings italian;
    TScopedClock clock(EncodeDateTime(2026, 3, 1, 8, 0, 0));
    // A start of 0 shows as 30/12/1899 00:00:00, and the fixed clock is 46082 days and 8 hours
    // after it. The text still carries the full span, then a warning that the start is probably
    // wrong.
    const QString text = TempoImpiegato(QStringLiteral("T "), 0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("T 46082gg 08h 00m 00s 000ms ")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(
        QStringLiteral("   (ora di inizio \"30/12/1899 00:00:00\" probabilmente errata!)")))
        << text.toStdString();
}
