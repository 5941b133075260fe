// The "CRIPT2:" form of configuration values that must not be stored in clear.
#pragma once

#include <QString>

// The plain text of a "CRIPT2:" value (prefix in any case), or the value unchanged without
// the prefix. A value that cannot be deciphered gives empty text and a trace line.
QString DecryptConfigValue(const QString& value);

// The "CRIPT2:" form of plain, different at every call. Empty text when plain cannot be
// carried: a tab or line end in it, or a character outside the ANSI code page.
QString EncryptConfigValue(const QString& plain);

// The "CRIPT2:" form of plain with the parts that EncryptConfigValue draws at random given:
// filler, the two characters before the text, and tail, at most six characters after the tab.
// Empty text when plain, filler or tail cannot be carried or the parts are not of that length.
// The same parts always give the same text, which is what known answers need.
QString EncryptConfigValueWith(const QString& plain, const QString& filler, const QString& tail);
