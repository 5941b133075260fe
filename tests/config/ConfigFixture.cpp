#include "config/ConfigFixture.h"

#include "config/ConfigParameters.h"
#include "platform/SystemInfo.h"

#include <QDir>
#include <QFile>

TConfigTest::TConfigTest() : Clock(EncodeDateTime(2024, 3, 5, 14, 7, 9, 7))
{
    QDir().mkpath(Folder.FilePath(QStringLiteral("bin")));
    SetProgramPathForTesting(Folder.FilePath(QStringLiteral("bin/covastro")));
    Environment.Set("HOME", Folder.FilePath(QStringLiteral("home")));
    Environment.Set("XDG_DATA_HOME", Folder.FilePath(QStringLiteral("home/data")));
    Environment.Set("XDG_CONFIG_HOME", Folder.FilePath(QStringLiteral("home/config")));
    Environment.Set("XDG_STATE_HOME", Folder.FilePath(QStringLiteral("home/state")));
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "ProgramData", "PUBLIC", "SYSTEM",
                             "DESKTOP", "DOCUMENTS", "USERPROFILE", "COMPUTERNAME", "ProgramFiles",
                             "PROGRAMFILES", "ProgramW6432", "USERDOMAIN", "DATE", "TIME"})
        Environment.Set(name, std::nullopt);
    ResetParameterCacheForTesting();
}

TConfigTest::~TConfigTest()
{
    ResetParameterCacheForTesting();
    SetProgramPathForTesting(QString());
}

QString TConfigTest::WriteConfiguration(const QString& folder, const QStringList& lines) const
{
    QByteArray text = "[palvorex_connect]\r\n";
    for (const QString& line : lines)
        text += line.toUtf8() + "\r\n";
    const QString path = folder + QStringLiteral("KvrConfigurazione.ini");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A byte-order mark, so the test texts keep their accented letters.
    file.write("\xEF\xBB\xBF" + text);
    return path;
}

QString TConfigTest::MakeFolder(const QString& relative) const
{
    const QString path = Folder.FilePath(relative);
    QDir().mkpath(path);
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}
