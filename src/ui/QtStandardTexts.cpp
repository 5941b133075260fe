/*
 * Loads Qt's own translated texts for the language named in the program's catalogue, and installs
 * them into the running application.
 */
#include "ui/QtStandardTexts.h"

#include "base/Translate.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QString QtStandardTextsLanguage()
{
    // Trimmed, so stray blanks in a translated entry do not end up in the file name.
    return _("it|language code of Qt's own texts (qtbase_<code>.qm)").trimmed();
}

bool InstallQtStandardTexts()
{
    // Parented to the application so an installed translator lives as long as it does; on failure
    // it is deleted below.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_") + QtStandardTextsLanguage(),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}
