// The "CRIPT2:" form of configuration values that must not be stored in clear.
#pragma once

#include <QString>

// The plain text of a "CRIPT2:" value (prefix in any case), or the value unchanged without
// the prefix. A value that cannot be deciphered gives empty text and a trace line.
QString DecryptConfigValue(const QString& value);

// The "CRIPT2:" form of plain, different at every call. Empty text when plain cannot be
// carried: a tab or line end in it, or a character outside the ANSI code page.
QString EncryptConfigValue(const QString& plain);
