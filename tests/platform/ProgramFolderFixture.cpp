/*
 * Builds the fixture's world: the program path points at bin/covastro in the test folder, HOME and
 * the XDG folders lie under home, and Windows-style variables are unset. The destructor clears the
 * program path override again.
 */
#include "platform/ProgramFolderFixture.h"

#include "platform/SystemInfo.h"

#include <QDir>

TProgramFolderTest::TProgramFolderTest() : Clock(EncodeDateTime(2024, 3, 5, 14, 7, 9, 7))
{
    QDir().mkpath(Folder.FilePath(QStringLiteral("bin")));
    SetProgramPathForTesting(Folder.FilePath(QStringLiteral("bin/covastro")));
    Environment.Set("HOME", Folder.FilePath(QStringLiteral("home")));
    Environment.Set("XDG_DATA_HOME", Folder.FilePath(QStringLiteral("home/data")));
    Environment.Set("XDG_CONFIG_HOME", Folder.FilePath(QStringLiteral("home/config")));
    Environment.Set("XDG_STATE_HOME", Folder.FilePath(QStringLiteral("home/state")));
    // These names are unset so that expansions fall back to their defaults instead of the
    // machine's own values.
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "ProgramData", "PUBLIC", "SYSTEM",
                             "DESKTOP", "DOCUMENTS", "USERPROFILE", "COMPUTERNAME", "ProgramFiles",
                             "PROGRAMFILES", "ProgramW6432", "USERDOMAIN", "DATE", "TIME"})
        Environment.Set(name, std::nullopt);
}

TProgramFolderTest::~TProgramFolderTest()
{
    SetProgramPathForTesting(QString());
}

QString TProgramFolderTest::MakeFolder(const QString& relative) const
{
    const QString path = Folder.FilePath(relative);
    QDir().mkpath(path);
    // The trailing slash is added only when missing.
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}
