#include "base/Translate.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>

namespace {

constexpr const char* Domain = "covastro";

// gettext ignores LANGUAGE under the "C" locale, which is what a machine without LANG gives;
// an administrator who asks for a language with LANGUAGE alone should still get it.
void HonourLanguageUnderCLocale()
{
    const char* language = std::getenv("LANGUAGE");
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    if (language == nullptr || *language == '\0' || messages == nullptr)
        return;
    if (std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
        std::setlocale(LC_MESSAGES, "C.UTF-8");
}

} // namespace

void InitTranslations(const QString& localeFolder)
{
    HonourLanguageUnderCLocale();
    bindtextdomain(Domain, localeFolder.toLocal8Bit().constData());
    bind_textdomain_codeset(Domain, "UTF-8");
}

QString TranslateText(const char* key)
{
    const char* translated = dgettext(Domain, key);
    QString text = QString::fromUtf8(translated);
    if (translated == key) {
        const qsizetype bar = text.indexOf(QLatin1Char('|'));
        if (bar >= 0)
            text.truncate(bar);
    }
    return text;
}

QString ProgramLocaleFolder()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString beside = programFolder + QStringLiteral("/locale");
    if (QFileInfo(beside).isDir())
        return beside;
    return QFileInfo(programFolder + QStringLiteral("/../../share/locale")).absoluteFilePath();
}
