/*
 * Checks ExpandPathMacros, which replaces %NAME% tokens in a path with folders, program details,
 * machine values and the current date and time. The PathMacrosTest fixture supplies a test folder,
 * a scoped environment and configuration helpers, and expected folders are built from that test
 * folder. Date and time results follow from the clock the fixture sets; one test installs its own
 * clock to show that one expansion reads it only once. Environment variables of the same name take
 * precedence over the built-in meanings.
 */
#include "config/PathMacros.h"
#include "base/DateTime.h"
#include "config/ConfigFixture.h"
#include "platform/SystemInfo.h"

#include <QDir>

#include <functional>

namespace {

class PathMacrosTest : public TConfigTest
{
protected:
    // Expected user folders below are built from this path.
    QString Home() const { return Folder.FilePath(QStringLiteral("home")); }
};

struct TMacroCase
{
    const char* Text;
    std::function<QString()> Expected;
};

TEST_F(PathMacrosTest, TextWithoutPercentComesBackUnchanged)
{
    const QString text = QStringLiteral("/srv/palvorex/prog  ");
    // Without a % the text is not touched at all, trailing blanks included.
    EXPECT_EQ(ExpandPathMacros(text), text);
    EXPECT_EQ(ExpandPathMacros(QString()), QString());
}

TEST_F(PathMacrosTest, TextWithPercentLosesTrailingBlanksAndControlCharacters)
{
    // Once a % is present, trailing blanks and control characters are cut, and an unknown macro
    // stays as written.
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("%NOTDEFINED%/a \t\r\n")),
              QStringLiteral("%NOTDEFINED%/a"));
    // The literal holds an embedded NUL, and everything from it on is dropped.
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("/a%\0/cut after nul")), QStringLiteral("/a%"));
}

TEST_F(PathMacrosTest, EachRowGivesItsValue)
{
    // Gives EXEPATH, EXEDIR, EXENAME and EXENAME-NOEXT known answers.
    SetProgramPathForTesting(Folder.FilePath(QStringLiteral("bin/covastro.exe")));
    const QString home = Home();
    const QString program = ProgramFolder();
    // ProgramFolder() already ends with a separator, so one slash after %EXEPATH% or %EXEDIR% is
    // absorbed: with or without it the result is program+a. Names match without case,
    // EXENAME-NOEXT drops the .exe, and an unknown name is left in place. Rows that depend on the
    // machine are compared with the same getter the expansion uses.
    const std::vector<TMacroCase> cases = {
        {"%ProgramData%/x", [&] { return QStringLiteral("/var/lib/x"); }},
        {"%Public%x", [&] { return home + QStringLiteral("/x"); }},
        {"%LocalAppData%/x", [&] { return home + QStringLiteral("/data/x"); }},
        {"%APPDATA%/x", [&] { return home + QStringLiteral("/config/x"); }},
        {"%SYSTEM%/sh", [&] { return QStringLiteral("/usr/bin/sh"); }},
        {"%IPADDRESS%", [&] { return GetIPAddress(); }},
        {"%DESKTOP%", [&] { return home + QStringLiteral("/Desktop"); }},
        {"%DOCUMENTS%", [&] { return home + QStringLiteral("/Documents"); }},
        {"%EXEPATH%/a", [&] { return program + QStringLiteral("a"); }},
        {"%EXEPATH%a", [&] { return program + QStringLiteral("a"); }},
        {"%EXEDIR%/a", [&] { return program + QStringLiteral("a"); }},
        {"%EXEDIR%a", [&] { return program + QStringLiteral("a"); }},
        {"%exedir%a", [&] { return program + QStringLiteral("a"); }},
        {"%EXENAME%", [&] { return QStringLiteral("covastro.exe"); }},
        {"%EXENAME-NOEXT%", [&] { return QStringLiteral("covastro"); }},
        {"%HDSERIALNUMBER%", [&] { return GetDiskSerial(); }},
        {"%DOWNLOADS%", [&] { return home + QStringLiteral("/Downloads"); }},
        {"%UserDomain%", [&] { return GetDnsDomain(); }},
        {"%DATE%", [&] { return QStringLiteral("05/03/2024"); }},
        {"%TIME%", [&] { return QStringLiteral("14:07:09"); }},
        {"%TEMP%/Palvorex/Covastro",
         [&] { return QDir::tempPath() + QStringLiteral("/Palvorex/Covastro"); }},
        {"%NOSUCHMACRO%/a", [&] { return QStringLiteral("%NOSUCHMACRO%/a"); }},
    };
    for (const TMacroCase& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        EXPECT_EQ(ExpandPathMacros(text), c.Expected()) << c.Text;
    }
}

TEST_F(PathMacrosTest, DateTimeMacrosFormatTheCurrentMoment)
{
    // Every value comes from the fixture's one clock reading. Day and month names are Italian, and
    // the macros match without case, as %YYYY% and %MM% show.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"%YEAR%", "2024"},
        {"%MONTH%", "03"},
        {"%DAY%", "05"},
        {"%DATE-ISO%", "2024-03-05"},
        {"%HOURS%", "14"},
        {"%MINUTES%", "07"},
        {"%SECONDS%", "09"},
        {"%dd%", "05"},
        {"%ddd%", "mar"},
        {"%dddd%", "martedì"},
        {"%mm%", "03"},
        {"%mmm%", "mar"},
        {"%mmmm%", "marzo"},
        {"%yy%", "24"},
        {"%yyyy%", "2024"},
        {"%hh%", "14"},
        {"%nn%", "07"},
        {"%ss%", "09"},
        {"%zz%", "07"},
        {"%zzz%", "007"},
        {"%yyyymmdd%", "20240305"},
        {"log-%YYYY%-%MM%.txt", "log-2024-03.txt"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ExpandPathMacros(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

TEST_F(PathMacrosTest, DateTimeMacrosShareOneReadingOfTheClock)
{
    // Starts one millisecond before the year ends and moves one second at each reading, so any
    // second reading would fall in the next year.
    TDateTime now = EncodeDateTime(2024, 12, 31, 23, 59, 59, 999);
    SetClockForTesting([&now] {
        const TDateTime value = now;
        now += OneSecond;
        return value;
    });
    const QString result = ExpandPathMacros(QStringLiteral("%YEAR%%MONTH%%DAY%-%ss%.%zzz%-%yyyy%"));
    // Puts back the normal clock before checking, so a failed check cannot leave the fake one
    // installed.
    SetClockForTesting({});
    // Every macro shows the first reading, year included, which proves the clock was read once for
    // the whole expansion.
    EXPECT_EQ(result, QStringLiteral("20241231-59.999-2024"));
}

TEST_F(PathMacrosTest, FolderRowsOneToThreeReplaceOnlyTheFirstOccurrence)
{
    const QString data = Home() + QStringLiteral("/data");
    const QString config = Home() + QStringLiteral("/config");
    // LocalAppData and ProgramData are replaced only where they first appear, while APPDATA is
    // replaced at both places whatever its case.
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("%LocalAppData%;%LOCALAPPDATA%")),
              data + QStringLiteral(";%LOCALAPPDATA%"));
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("%ProgramData%;%ProgramData%")),
              QStringLiteral("/var/lib;%ProgramData%"));
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("%APPDATA%;%appdata%")),
              config + QLatin1Char(';') + config);
}

TEST_F(PathMacrosTest, PublicEndsWithSlashAndDocumentsDoesNot)
{
    EXPECT_TRUE(ExpandPathMacros(QStringLiteral("%Public%")).endsWith(QLatin1Char('/')));
    EXPECT_FALSE(ExpandPathMacros(QStringLiteral("%DOCUMENTS%")).endsWith(QLatin1Char('/')));
}

TEST_F(PathMacrosTest, EnvironmentVariableWinsOverTheProgramsOwnMeaning)
{
    // Both names have built-in meanings, yet the environment values win, and %AppData% matches
    // APPDATA without case.
    Environment.Set("APPDATA", QStringLiteral("/from/environment"));
    Environment.Set("EXEDIR", QStringLiteral("/also/environment"));
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("%AppData%/x")),
              QStringLiteral("/from/environment/x"));
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("%EXEDIR%/x")),
              QStringLiteral("/also/environment/x"));
}

TEST_F(PathMacrosTest, ExpansionLongerThanTheWindowsBufferIsKeptWhole)
{
    // 3001 characters, far above 2047, must pass through without being cut.
    const QString longFolder = QStringLiteral("/") + QString(3000, QLatin1Char('d'));
    Environment.Set("COVASTRO_LONG", longFolder);
    const QString expanded = ExpandPathMacros(QStringLiteral("%COVASTRO_LONG%/tail"));
    EXPECT_EQ(expanded, longFolder + QStringLiteral("/tail"));
    EXPECT_GT(expanded.size(), 2047);
}

TEST_F(PathMacrosTest, ServerDirAndLocalDirMacrosUseTheConfiguration)
{
    const QString server = MakeFolder(QStringLiteral("srv/palvorex/prog"));
    const QString local = MakeFolder(QStringLiteral("local/prog"));
    // The configuration goes in the program folder, where the expansion reads the launcher's
    // server and local folders.
    WriteConfiguration(ProgramFolder(), {QStringLiteral("KVRLauncher_ServerDir=") + server,
                                         QStringLiteral("KVRLauncher_LocalDir=") + local});
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("%SERVERDIR%Kvr.ini")),
              server + QStringLiteral("Kvr.ini"));
    // SERVERDIR-UP goes one level above the server folder: srv/palvorex/prog/ gives srv/palvorex/,
    // so log lands beside prog.
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("%SERVERDIR-UP%log")),
              Folder.FilePath(QStringLiteral("srv/palvorex/log")));
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("%localdir%x")), local + QStringLiteral("x"));
}

} // namespace
