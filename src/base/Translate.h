// Every user-visible text passes through the catalogue, keyed by its own Italian text.
#pragma once

#include <QString>

// Binds the "covastro" catalogue to a folder of <lang>/LC_MESSAGES/covastro.mo files. The
// language follows LANGUAGE, then LC_ALL, LC_MESSAGES and LANG, as gettext does; LANGUAGE
// alone is enough even on a machine without a locale.
void InitTranslations(const QString& localeFolder);
// The catalogues of the running program: beside it in the build tree (<build>/src/locale), or
// under its own prefix once installed (<prefix>/lib/covastro/<program>), wherever that is.
QString ProgramLocaleFolder();

// The translation of key, or key itself when no catalogue has it. A key "label|note" keeps
// only the label; the note is there for translators.
QString TranslateText(const char* key);

#define _(text) TranslateText(text)

// Marks a key for the catalogue template where the lookup happens later, on a stored text.
#define N_(text) text
