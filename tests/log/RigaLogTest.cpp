/*
 * Checks that ComponiRigaLog prefixes a log line according to the options, with the date as day
 * and abbreviated month and the time using the locale's separator. It also checks that
 * TagliaRigaPerMessaggio shortens over-long lines for display.
 */
#include "log/RigaLog.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(RigaLog, PrefixFollowsTheOptions)
{
    const TFormatSettings italian = TFormatSettings::Italian();
    const TDateTime now = EncodeDateTime(2024, 3, 5, 9, 15, 2);
    struct TCase
    {
        SetOfOpzioniRigaLog Options;
        const char* Expected;
    };
    // Two spaces always separate the prefix from the text. Time alone still starts with a space,
    // as if it followed an absent date, and with no options the text is returned unchanged.
    const TCase cases[] = {
        {{}, "testo"},
        {orlMostraOra, " 09:15:02  testo"},
        {orlMostraData, "05-mar  testo"},
        {orlMostraData | orlMostraOra, "05-mar 09:15:02  testo"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ComponiRigaLog(QStringLiteral("testo"), c.Options, now, italian),
                  QString::fromUtf8(c.Expected));
    }
}

TEST(RigaLog, PrefixUsesTheLocaleTimeSeparator)
{
    TFormatSettings settings = TFormatSettings::Italian();
    settings.TimeSeparator = QLatin1Char('.');
    const TDateTime now = EncodeDateTime(2024, 12, 31, 23, 5, 9);
    EXPECT_EQ(ComponiRigaLog(QStringLiteral("x"), orlMostraData | orlMostraOra, now, settings),
              QStringLiteral("31-dic 23.05.09  x"));
}

TEST(RigaLog, MessageCutKeepsTheFirstThousandCharacters)
{
    // A line of exactly MaxCaratteriRigaMessaggio characters stays whole. A longer one keeps that
    // many characters and gains three dots, and an empty one stays empty.
    const QString exact(MaxCaratteriRigaMessaggio, QLatin1Char('a'));
    EXPECT_EQ(TagliaRigaPerMessaggio(exact), exact);
    const QString longLine = exact + QString(500, QLatin1Char('b'));
    EXPECT_EQ(TagliaRigaPerMessaggio(longLine), exact + QStringLiteral("..."));
    EXPECT_EQ(TagliaRigaPerMessaggio(QString()), QString());
}
