// Qt's question buttons follow the program's catalogue: Italian by default, English with it.
#include "ui/QtStandardTexts.h"
#include "support/TestEnvironment.h"
#include "util/Translate.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <clocale>

namespace {

class QtStandardTextsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (QTranslator* translator : qApp->findChildren<QTranslator*>())
            delete translator;
        std::setlocale(LC_MESSAGES, "C");
    }

    static QString YesButton() { return QCoreApplication::translate("QPlatformTheme", "&Yes"); }
};

TEST_F(QtStandardTextsTest, ItalianByDefault)
{
    EXPECT_EQ(QtStandardTextsLanguage(), QStringLiteral("it"));
    ASSERT_TRUE(InstallQtStandardTexts());
    EXPECT_EQ(YesButton(), QStringLiteral("&Sì"));
}

TEST_F(QtStandardTextsTest, EnglishCatalogueKeepsQtsOwnEnglish)
{
    TScopedEnvironment environment("LANGUAGE", QByteArrayLiteral("en"));
    std::setlocale(LC_MESSAGES, "C");
    InitTranslations(QStringLiteral(COVASTRO_BUILD_LOCALE_DIR));
    EXPECT_EQ(QtStandardTextsLanguage(), QStringLiteral("en"));
    InstallQtStandardTexts();
    EXPECT_EQ(YesButton(), QStringLiteral("&Yes"));
}

} // namespace
