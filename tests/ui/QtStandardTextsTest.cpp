// Qt's question buttons follow the program's catalogue: Italian by default, English with it.
#include "ui/QtStandardTexts.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

class QtStandardTextsTest : public ::testing::Test
{
protected:
    // Deletes every translator owned by the application after each test, so a catalogue installed
    // by one test does not translate the next one's buttons.
    void TearDown() override
    {
        for (QTranslator* translator : qApp->findChildren<QTranslator*>())
            delete translator;
    }

    // Qt's standard dialog buttons take their texts from the "QPlatformTheme" context, so this
    // reads what a Yes button would show.
    static QString YesButton() { return QCoreApplication::translate("QPlatformTheme", "&Yes"); }
};

TEST_F(QtStandardTextsTest, ItalianByDefault)
{
    EXPECT_EQ(QtStandardTextsLanguage(), QStringLiteral("it"));
    // With the default Italian catalogue the installation succeeds and Yes becomes "&Sì".
    ASSERT_TRUE(InstallQtStandardTexts());
    EXPECT_EQ(YesButton(), QStringLiteral("&Sì"));
}

TEST_F(QtStandardTextsTest, EnglishCatalogueKeepsQtsOwnEnglish)
{
    const TScopedLanguage english(QStringLiteral("en"));
    EXPECT_EQ(QtStandardTextsLanguage(), QStringLiteral("en"));
    // Under English the installation's result is not checked; Yes keeps Qt's own text.
    InstallQtStandardTexts();
    EXPECT_EQ(YesButton(), QStringLiteral("&Yes"));
}

} // namespace
