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
// ServerDir as configured ("//server/share/prog/" for a share): what the window shows and
// the share connection connects.
QString GetConfiguredServerDir(bool parent);
// ServerDir as a local folder, the one to name files with: a share path becomes the folder
// where the share is mounted now. Empty text when ServerDir is not configured or its share is
// not mounted; ServerDirProblem then says why and what to do.
QString GetServerDir(bool parent);
QString ServerDirProblem();
QString GetLocalDir(const QString& baseFolder, bool parent);

// The raw value of the key in section "palvorex_connect", neither expanded nor deciphered.
QString GetParameterConfiguration(const QString& name, const QString& baseFolder);

// Every answer is kept until the process ends; tests start from an empty cache.
void ResetParameterCacheForTesting();
QMap<QString, QString> ParameterCacheForTesting();
