// The folder parameters and plain parameters of KvrConfigurazione.ini, cached for the process.
#pragma once

#include <QLatin1String>
#include <QMap>
#include <QString>

inline constexpr QLatin1String ConfigurationFileName("KvrConfigurazione.ini");
// Every key the programs of the family read lies in this section.
inline constexpr QLatin1String ConfigurationSection("palvorex_connect");

// The folder holding KvrConfigurazione.ini, with a trailing "/": the base folder (the
// program's folder when empty) or the folder named by RedirectKvrConfigurazione.ini in it.
QString GetConfigurationFolder(const QString& baseFolder);

// ServerDir or LocalDir as an expanded folder with a trailing "/", or empty text when no
// source gives it; with parent set, the folder one level up. A value that leads back to the
// parameter being resolved is cut off and answers empty text.
QString GetLauncherFolder(const QString& name, const QString& baseFolder, bool parent);
QString GetServerDir(bool parent);
QString GetLocalDir(const QString& baseFolder, bool parent);

// The raw value of the key in section "palvorex_connect", neither expanded nor deciphered.
QString GetParameterConfiguration(const QString& name, const QString& baseFolder);

// Every answer is kept until the process ends; tests start from an empty cache.
void ResetParameterCacheForTesting();
QMap<QString, QString> ParameterCacheForTesting();
