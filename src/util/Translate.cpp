/*
 * Looks texts up through gettext in one fixed domain, whose catalogues are bound to the given
 * folder.
 */
#include "util/Translate.h"

#include <libintl.h>

namespace {
constexpr const char* Domain = "covastro";
}

void InitTranslations(const QString& localeFolder)
{
    bindtextdomain(Domain, localeFolder.toLocal8Bit().constData());
    bind_textdomain_codeset(Domain, "UTF-8");
}

QString TranslateText(const char* key)
{
    const char* translated = dgettext(Domain, key);
    QString text = QString::fromUtf8(translated);
    // dgettext returns the key pointer itself when there is no translation; only then is
    // everything from the first "|" cut, so "Open|menu" shows as "Open".
    if (translated == key) {
        const qsizetype bar = text.indexOf(QLatin1Char('|'));
        if (bar >= 0)
            text.truncate(bar);
    }
    return text;
}
