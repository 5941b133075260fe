// Qt's own texts (the Yes and No of a question, the edit menu of a field) in the language of
// the program's catalogue, so an Italian window does not ask "Yes/No".
#pragma once

#include <QString>

// The language of Qt's texts: a key of the program's catalogue, so whoever translates the
// program also chooses it ("it" untranslated).
QString QtStandardTextsLanguage();

// Loads qtbase_<language>.qm from Qt's translations folder into the running application.
// False when Qt has no translation for that language (Qt's texts then stay English).
bool InstallQtStandardTexts();
