/*
 * Tests the system facts: Windows-style %NAME% expansion, defaults for Windows names, special
 * folders mapped onto XDG or fixed Linux folders, and the local data folder that mirrors the
 * program path. It also checks volume serial formatting, machine facts and the program path. Every
 * test runs on TProgramFolderTest, so HOME and the XDG folders lie in the test folder and the
 * Windows variables are unset.
 */
#include "platform/SystemInfo.h"

#include "platform/ProgramFolderFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace {

// The empty subclass only gives these tests their own suite name.
class SystemInfoTest : public TProgramFolderTest
{
};

TEST_F(SystemInfoTest, EnvironmentExpansionFollowsTheWindowsRules)
{
    Environment.Set("COVASTRO_VAR", QStringLiteral("x=value"));
    Environment.Set("COVASTRO_EMPTY", QString());
    // Names match without regard to case, and an empty value expands to nothing. An unknown name
    // stays with both of its percent signs, and its closing % never opens the next name. A lone %,
    // %% and a name holding = stay as written.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"%COVASTRO_VAR%", "x=value"},
        {"a%covastro_var%b", "ax=valueb"},
        {"%COVASTRO_EMPTY%x", "x"},
        {"%COVASTRO_NONE%", "%COVASTRO_NONE%"},
        {"%COVASTRO_NONE%COVASTRO_VAR%", "%COVASTRO_NONE%COVASTRO_VAR%"},
        {"%COVASTRO_NONE%%COVASTRO_VAR%", "%COVASTRO_NONE%x=value"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"%COVASTRO_VAR=x%", "%COVASTRO_VAR=x%"},
        {"no percent", "no percent"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ExpandEnvironmentText(QLatin1String(text)), QLatin1String(expected)) << text;
}

TEST_F(SystemInfoTest, WindowsNamesHaveDefaultsWhenTheEnvironmentLacksThem)
{
    // With the variables unset, each name falls back to its default: the temp folder, the test
    // home, the login and machine names, and /opt.
    const std::vector<std::pair<const char*, QString>> cases = {
        {"%TEMP%", QDir::tempPath()},
        {"%tmp%", QDir::tempPath()},
        {"%USERPROFILE%", Folder.FilePath(QStringLiteral("home"))},
        {"%USERNAME%", GetLoginName()},
        {"%COMPUTERNAME%", GetMachineName()},
        {"%ProgramFiles%", QStringLiteral("/opt")},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ExpandEnvironmentText(QLatin1String(text)), expected) << text;
    // Once the variable is set, its value wins over the default, still found without regard to
    // case.
    Environment.Set("COMPUTERNAME", QStringLiteral("SRV01"));
    EXPECT_EQ(ExpandEnvironmentText(QStringLiteral("%ComputerName%")), QStringLiteral("SRV01"));
}

TEST_F(SystemInfoTest, SpecialFoldersFollowTheXdgFolders)
{
    const QString home = Folder.FilePath(QStringLiteral("home"));
    // The true flag adds a trailing slash to the same folder.
    const std::vector<std::pair<TSpecialFolder, QString>> cases = {
        {TSpecialFolder::LocalAppData, home + QStringLiteral("/data")},
        {TSpecialFolder::AppData, home + QStringLiteral("/config")},
        {TSpecialFolder::CommonDocuments, home + QStringLiteral("/state")},
        {TSpecialFolder::CommonAppData, QStringLiteral("/var/lib")},
        {TSpecialFolder::ProgramFiles, QStringLiteral("/opt")},
        {TSpecialFolder::System, QStringLiteral("/usr/bin")},
    };
    for (const auto& [id, expected] : cases) {
        EXPECT_EQ(GetSpecialFolder(id, false), expected);
        EXPECT_EQ(GetSpecialFolder(id, true), expected + QLatin1Char('/'));
    }
}

TEST_F(SystemInfoTest, LocalDataFolderMirrorsTheProgramPath)
{
    const QString root = Folder.FilePath(QStringLiteral("home/state/Palvorex"));
    struct TCase
    {
        QString Program;
        QString Expected;
    };
    // A leading /opt is dropped and the file name removed, so /opt/palvorex/covastro/covastro
    // gives root/palvorex/covastro; a program at / gives root itself.
    const std::vector<TCase> cases = {
        {QStringLiteral("/opt/palvorex/covastro/covastro"),
         root + QStringLiteral("/palvorex/covastro")},
        {QStringLiteral("/usr/local/bin/covastro"), root + QStringLiteral("/usr/local/bin")},
        {QStringLiteral("/home/u/opt/x/covastro"), root + QStringLiteral("/home/u/opt/x")},
        {QStringLiteral("/covastro"), root},
    };
    for (const TCase& c : cases) {
        SetProgramPathForTesting(c.Program);
        EXPECT_EQ(GetLocalDataFolder(TSpecialFolder::CommonDocuments, false, false), c.Expected)
            << c.Program.toStdString();
        // With both flags false the answer has no trailing slash, yet the root folder is still
        // expected to exist.
        EXPECT_TRUE(QFileInfo(root).isDir());
    }
    SetProgramPathForTesting(QStringLiteral("/opt/palvorex/covastro"));
    // The program's folder here is /opt/palvorex, so the answer is root/palvorex/, created and
    // with the trailing slash.
    const QString created = GetLocalDataFolder(TSpecialFolder::CommonDocuments, true, true);
    EXPECT_EQ(created, root + QStringLiteral("/palvorex/"));
    EXPECT_TRUE(QFileInfo(created).isDir());
}

TEST_F(SystemInfoTest, LocalDataFolderThatCannotBeMadeIsEmptyAndTraced)
{
    const QString blocker = Folder.WriteFile(QStringLiteral("blocker"), "a file, not a folder");
    // A file sits in the path where a folder is needed, so the folder cannot be made and the path
    // is traced.
    Environment.Set("XDG_STATE_HOME", blocker + QStringLiteral("/state"));
    EXPECT_EQ(GetLocalDataFolder(TSpecialFolder::CommonDocuments, true, true), QString());
    EXPECT_TRUE(Trace.Contains(QStringLiteral("Impossibile creare dir: \"") + blocker +
                               QStringLiteral("/state/Palvorex\"")));
}

TEST_F(SystemInfoTest, VolumeSerialIsEightHexDigitsSplitFourFour)
{
    // Eight upper-case hex digits, zero-padded, with a dash after the first four: 0xABC gives
    // 0000-0ABC.
    const std::vector<std::pair<quint32, const char*>> cases = {{0u, "0000-0000"},
                                                                {0x1A2B3C4Du, "1A2B-3C4D"},
                                                                {0xABCu, "0000-0ABC"},
                                                                {0xFFFFFFFFu, "FFFF-FFFF"}};
    for (const auto& [serial, expected] : cases)
        EXPECT_EQ(FormatVolumeSerial(serial), QLatin1String(expected));
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{4}-[0-9A-F]{4}$"));
    // The real disk serial has the same form, and the system drive is /.
    EXPECT_TRUE(form.match(GetDiskSerial()).hasMatch());
    EXPECT_EQ(GetSystemDrive(), QStringLiteral("/"));
}

TEST_F(SystemInfoTest, MachineFactsComeFromTheSystem)
{
    char host[256] = {};
    // Passing one byte less than the buffer keeps a terminating zero, since gethostname need not
    // write one when it truncates.
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    EXPECT_EQ(GetMachineName(), QString::fromLocal8Bit(host));
    EXPECT_FALSE(GetLoginName().isEmpty());
    const QString address = GetIPAddress();
    const QRegularExpression dotted(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    // An empty address is accepted only if the failure was traced.
    EXPECT_TRUE(address.isEmpty() ? Trace.Contains(QStringLiteral("Errore in GetIPAddress "))
                                  : dotted.match(address).hasMatch())
        << address.toStdString();
    EXPECT_FALSE(GetDnsDomain().startsWith(QLatin1Char('.')));
}

TEST_F(SystemInfoTest, ProgramFolderAndName)
{
    SetProgramPathForTesting(QStringLiteral("/opt/palvorex/covastro.bin"));
    // The folder keeps its trailing slash, and the file name is the last part.
    EXPECT_EQ(GetProgramFolder(), QStringLiteral("/opt/palvorex/"));
    EXPECT_EQ(GetProgramFileName(), QStringLiteral("covastro.bin"));
    // An empty override brings back the real executable, the test binary itself.
    SetProgramPathForTesting(QString());
    EXPECT_EQ(GetProgramFileName(), QStringLiteral("covastro_core_tests"));
    EXPECT_TRUE(GetProgramFolder().endsWith(QLatin1Char('/')));
}

} // namespace
