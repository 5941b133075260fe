/*
 * Tests the ConfigParameters lookups against configuration files, Kvr_Launcher.bat and redirect
 * files written into the fixture's folders. Answers are cached, so a test that rewrites a file and
 * expects a new answer first calls ResetParameterCacheForTesting. The tests cover the trailing
 * slash and parent flag, IF…THEN rules, fallbacks between sources, macro expansion, cycles between
 * parameters and unreadable input. Expectations on traces go through the fixture's Trace or a
 * local TTraceCapture.
 */
#include "config/ConfigParameters.h"
#include "config/ConfigFixture.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace {

class ConfigParametersTest : public TConfigTest
{
protected:
    // Writes raw bytes, without the section header or byte-order mark that WriteConfiguration
    // adds. This lets batch, redirect and broken files be written exactly as wanted.
    void WriteText(const QString& path, const QByteArray& text) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    QString Rule(const QString& condition, const QString& assignment) const
    {
        return QStringLiteral("IF ") + condition + QStringLiteral(" THEN ") + assignment;
    }
};

// The first call caches the empty answer, so the file written afterwards is not seen until the
// cache is reset. The answer then gains a trailing slash.
TEST_F(ConfigParametersTest, UnconfiguredServerDirStaysEmptyForTheWholeRun)
{
    EXPECT_EQ(GetServerDir(false), QString());
    WriteConfiguration(ProgramFolder(), {QStringLiteral("KVRLauncher_ServerDir=/srv/prog")});
    EXPECT_EQ(GetServerDir(false), QString());
    ResetParameterCacheForTesting();
    EXPECT_EQ(GetServerDir(false), QStringLiteral("/srv/prog/"));
}

TEST_F(ConfigParametersTest, ExeDirValueGivesTheProgramFolderWithOneSlash)
{
    // The key is matched regardless of case. %EXEDIR% already ends in a slash, and the result must
    // not gain a second one.
    WriteConfiguration(ProgramFolder(), {QStringLiteral("kvrlauncher_serverdir=%EXEDIR%")});
    EXPECT_EQ(GetServerDir(false), ProgramFolder());
    EXPECT_TRUE(Trace.Contains(QStringLiteral("GetServerDir, Result \"") + ProgramFolder() +
                               QLatin1Char('"')));
}

TEST_F(ConfigParametersTest, ParentFlagCutsOneLevel)
{
    // With or without a trailing slash, the parent flag removes one level. The root folder stays
    // the root.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"/srv/a/b", "/srv/a/"},
        {"/srv/a/b/", "/srv/a/"},
        {"/srv/", "/"},
        {"/", "/"},
    };
    for (const auto& [value, parent] : cases) {
        ResetParameterCacheForTesting();
        WriteConfiguration(ProgramFolder(),
                           {QStringLiteral("KVRLauncher_ServerDir=") + QLatin1String(value)});
        EXPECT_EQ(GetServerDir(true), QLatin1String(parent)) << value;
    }
}

TEST_F(ConfigParametersTest, RulesMatchOnTheExpandedConditionAndLastMatchWins)
{
    // These cases describe the matching. It ignores case, accented letters included. A trailing *
    // on either side matches a prefix, and without one the whole text must be equal. An empty side
    // never matches, and a condition without '=' never matches.
    struct TRuleCase
    {
        const char* Condition;
        const char* Computer;
        bool Matches;
    };
    const std::vector<TRuleCase> cases = {
        {"%COMPUTERNAME%=SRV*", "SRV01", true},
        {"%COMPUTERNAME%=SRV*", "srvdati", true},
        {"%COMPUTERNAME%=SRV*", "WS01", false},
        {"%COMPUTERNAME%=SRV", "srv", true},
        {"%COMPUTERNAME%=SRV", "SRV01", false},
        {"SRV*=%COMPUTERNAME%", "srv7", true},
        {"%COMPUTERNAME%*=SRV01X", "SRV", true},
        {"%COMPUTERNAME%=SRVÈ", "srvè", true},
        {"%COMPUTERNAME%=*", "ANY", true},
        {"%COVASTRO_EMPTY%=SRV", "SRV", false},
        {"%COMPUTERNAME%=%COVASTRO_EMPTY%", "SRV", false},
        {"%COMPUTERNAME%", "SRV", false},
    };
    Environment.Set("COVASTRO_EMPTY", QString());
    for (const TRuleCase& c : cases) {
        ResetParameterCacheForTesting();
        Environment.Set("COMPUTERNAME", QString::fromUtf8(c.Computer));
        const QString rule =
            Rule(QString::fromUtf8(c.Condition), QStringLiteral("ServerDir=/ruled"));
        // The plain value comes first and the rule second; a matching rule overrides the plain
        // value.
        WriteConfiguration(ProgramFolder(), {QStringLiteral("KVRLauncher_ServerDir=/plain"),
                                             QStringLiteral("KVRLauncher_If_1=") + rule});
        EXPECT_EQ(GetServerDir(false),
                  c.Matches ? QStringLiteral("/ruled/") : QStringLiteral("/plain/"))
            << c.Condition << " " << c.Computer;
    }
}

TEST_F(ConfigParametersTest, LaterMatchingRuleWinsAndOtherParametersAreLeftAlone)
{
    Environment.Set("COMPUTERNAME", QStringLiteral("SRV01"));
    const QString second =
        Rule(QStringLiteral("%COMPUTERNAME%=SRV01"), QStringLiteral("serverdir=/second"));
    // Rules a and b both set ServerDir and the later one, b, wins. Rule c touches only LocalDir,
    // and d does not match this computer.
    WriteConfiguration(
        ProgramFolder(),
        {QStringLiteral("KVRLauncher_If_a=") +
             Rule(QStringLiteral("%COMPUTERNAME%=SRV*"), QStringLiteral("ServerDir=/first")),
         QStringLiteral("kvrlauncher_if_b=") + second,
         QStringLiteral("KVRLauncher_If_c=") +
             Rule(QStringLiteral("%COMPUTERNAME%=SRV*"), QStringLiteral("LocalDir=/local")),
         QStringLiteral("KVRLauncher_If_d=") +
             Rule(QStringLiteral("%COMPUTERNAME%=WS*"), QStringLiteral("ServerDir=/ws"))});
    EXPECT_EQ(GetServerDir(false), QStringLiteral("/second/"));
    EXPECT_EQ(GetLocalDir(QString(), false), QStringLiteral("/local/"));
    // The trace names the winning rule line in full.
    EXPECT_TRUE(
        Trace.Contains(QStringLiteral("GetServerDir , considera valida la riga: ") + second));
}

TEST_F(ConfigParametersTest, LauncherBatchIsTheFallbackInTheBaseFolder)
{
    const QString base = MakeFolder(QStringLiteral("base"));
    struct TBatchCase
    {
        const char* Text;
        const char* Expected;
    };
    // The SET keyword and the name are matched regardless of case, and the value is trimmed. The
    // first matching line wins, hence /from/batch and not /second. A leading blank, a blank before
    // '=' or a longer name is not recognised.
    const std::vector<TBatchCase> cases = {
        {"@echo off\r\nSET LOCALDIR=  /from/batch  \r\nset LocalDir=/second\r\n", "/from/batch/"},
        {" set LocalDir=/indented\r\n", ""},
        {"set LocalDir =/blank-before-equals\r\n", ""},
        {"set LocalDirX=/other\r\n", ""},
    };
    for (const TBatchCase& c : cases) {
        ResetParameterCacheForTesting();
        WriteText(base + QStringLiteral("Kvr_Launcher.bat"), c.Text);
        EXPECT_EQ(GetLocalDir(base, false), QLatin1String(c.Expected)) << c.Text;
    }
}

TEST_F(ConfigParametersTest, ConfigurationFileWinsOverTheBatch)
{
    const QString base = MakeFolder(QStringLiteral("base"));
    WriteText(base + QStringLiteral("Kvr_Launcher.bat"), "set LocalDir=/batch\r\n");
    WriteConfiguration(base, {QStringLiteral("KVRLauncher_LocalDir=/ini")});
    // Both sources hold LocalDir, and the configuration file's value is the one used.
    EXPECT_EQ(GetLocalDir(base, false), QStringLiteral("/ini/"));
}

TEST_F(ConfigParametersTest, RedirectSkipsCommentsAndEmptyLinesAndExpandsMacros)
{
    const QString base = MakeFolder(QStringLiteral("base"));
    const QString shared = MakeFolder(QStringLiteral("home/shared/conf"));
    // Lines starting with ';' and empty lines are skipped. The first remaining line is trimmed of
    // blanks and the tab, and its macro expanded, while later lines are ignored. The expected
    // folder shows that %USERPROFILE% leads to the fixture's home.
    WriteText(base + QStringLiteral("RedirectKvrConfigurazione.ini"),
              "; where the shared configuration lives\r\n\r\n;another\r\n  "
              "%USERPROFILE%/shared/conf \t\r\n/ignored\r\n");
    WriteConfiguration(shared, {QStringLiteral("KVRLauncher_LocalDir=/redirected")});
    WriteConfiguration(base, {QStringLiteral("KVRLauncher_LocalDir=/not-redirected")});
    EXPECT_EQ(GetConfigurationFolder(base), shared);
    EXPECT_EQ(GetLocalDir(base, false), QStringLiteral("/redirected/"));
}

TEST_F(ConfigParametersTest, RedirectToMissingFolderKeepsTheBaseAndTraces)
{
    const QString base = MakeFolder(QStringLiteral("base"));
    // The folder is never created, so the redirect points nowhere.
    const QString missing = Folder.FilePath(QStringLiteral("missing"));
    WriteText(base + QStringLiteral("RedirectKvrConfigurazione.ini"), missing.toUtf8());
    EXPECT_EQ(GetConfigurationFolder(base), base);
    EXPECT_TRUE(
        Trace.Contains(QStringLiteral("*** non esiste cartella \"") + missing + QLatin1Char('"')));
    // An empty base stands for the program folder.
    EXPECT_EQ(GetConfigurationFolder(QString()), ProgramFolder());
}

TEST_F(ConfigParametersTest, BatchIsReadFromTheBaseNotFromTheRedirectedFolder)
{
    const QString base = MakeFolder(QStringLiteral("base"));
    const QString shared = MakeFolder(QStringLiteral("shared"));
    WriteText(base + QStringLiteral("RedirectKvrConfigurazione.ini"), shared.toUtf8());
    WriteText(shared + QStringLiteral("Kvr_Launcher.bat"), "set LocalDir=/shared-batch\r\n");
    // Only the redirected folder holds a batch so far, and it must not be used, so the answer is
    // empty.
    EXPECT_EQ(GetLocalDir(base, false), QString());
    ResetParameterCacheForTesting();
    WriteText(base + QStringLiteral("Kvr_Launcher.bat"), "set LocalDir=/base-batch\r\n");
    EXPECT_EQ(GetLocalDir(base, false), QStringLiteral("/base-batch/"));
}

TEST_F(ConfigParametersTest, ProgramFilesFallsBackToTheW6432Folder)
{
    // ProgramFiles points to a folder that does not exist and ProgramW6432 to one holding
    // Palvorex. Expansion then takes the ProgramW6432 path.
    const QString x86 = Folder.FilePath(QStringLiteral("pf-x86"));
    const QString native = MakeFolder(QStringLiteral("pf/Palvorex"));
    Environment.Set("ProgramFiles", x86);
    Environment.Set("ProgramW6432", Folder.FilePath(QStringLiteral("pf")));
    WriteConfiguration(ProgramFolder(),
                       {QStringLiteral("KVRLauncher_ServerDir=%programfiles%/Palvorex")});
    EXPECT_EQ(GetServerDir(false), native);

    ResetParameterCacheForTesting();
    // Once the ProgramFiles path exists it is preferred again.
    const QString direct = MakeFolder(QStringLiteral("pf-x86/Palvorex"));
    EXPECT_EQ(GetServerDir(false), direct);

    ResetParameterCacheForTesting();
    Environment.Set("ProgramW6432", Folder.FilePath(QStringLiteral("nowhere")));
    Environment.Set("ProgramFiles", Folder.FilePath(QStringLiteral("nowhere-either")));
    // When neither path exists, the ProgramFiles expansion is kept as it is.
    EXPECT_EQ(GetServerDir(false), Folder.FilePath(QStringLiteral("nowhere-either/Palvorex/")));
}

TEST_F(ConfigParametersTest, CacheKeysNameParameterBaseAndParentFlag)
{
    const QString base = MakeFolder(QStringLiteral("base"));
    WriteConfiguration(ProgramFolder(), {QStringLiteral("KVRLauncher_ServerDir=/srv/a/b"),
                                         QStringLiteral("RemoteServerDir=remote:x")});
    EXPECT_EQ(GetServerDir(false), QStringLiteral("/srv/a/b/"));
    EXPECT_EQ(GetServerDir(true), QStringLiteral("/srv/a/"));
    EXPECT_EQ(GetLocalDir(base, false), QString());
    EXPECT_EQ(GetParameterConfiguration(QStringLiteral("RemoteServerDir"), QString()),
              QStringLiteral("remote:x"));
    // A key is the parameter, the base folder and N or S for the parent flag. ServerDir uses the
    // program folder as its base, and an empty LocalDir answer is cached too. Plain parameters use
    // "param:" and the name with an empty base.
    const QMap<QString, QString> expected = {
        {QStringLiteral("ServerDir ") + ProgramFolder() + QStringLiteral(" N"),
         QStringLiteral("/srv/a/b/")},
        {QStringLiteral("ServerDir ") + ProgramFolder() + QStringLiteral(" S"),
         QStringLiteral("/srv/a/")},
        {QStringLiteral("LocalDir ") + base + QStringLiteral(" N"), QString()},
        {QStringLiteral("param:RemoteServerDir "), QStringLiteral("remote:x")},
    };
    EXPECT_EQ(ParameterCacheForTesting(), expected);
}

TEST_F(ConfigParametersTest, PlainParameterIsRawCachedAndTraced)
{
    WriteConfiguration(ProgramFolder(),
                       {QStringLiteral("RemoteServerDir_Parameters=\"CRIPT2:0A0B\""),
                        QStringLiteral("RemoteServerDir=%TEMP%/mirror")});
    // The name is matched regardless of case and the surrounding quotes are removed. The value is
    // returned without deciphering, as is the unexpanded %TEMP% of the next parameter.
    EXPECT_EQ(GetParameterConfiguration(QStringLiteral("remoteserverdir_parameters"), QString()),
              QStringLiteral("CRIPT2:0A0B"));
    EXPECT_EQ(GetParameterConfiguration(QStringLiteral("RemoteServerDir"), QString()),
              QStringLiteral("%TEMP%/mirror"));
    EXPECT_EQ(GetParameterConfiguration(QStringLiteral("Missing"), QString()), QString());
    EXPECT_TRUE(Trace.Contains(
        QStringLiteral("GetParameterConfiguration RemoteServerDir=\"%TEMP%/mirror\"")));
    WriteConfiguration(ProgramFolder(), {QStringLiteral("RemoteServerDir=/changed")});
    // The cached answer outlives the rewritten file.
    EXPECT_EQ(GetParameterConfiguration(QStringLiteral("RemoteServerDir"), QString()),
              QStringLiteral("%TEMP%/mirror"));
}

TEST_F(ConfigParametersTest, ValueThatExpandsToNothingIsNotTheRootFolder)
{
    Environment.Set("COVASTRO_EMPTY", QString());
    WriteConfiguration(ProgramFolder(), {QStringLiteral("KVRLauncher_ServerDir=%COVASTRO_EMPTY%"),
                                         QStringLiteral("KVRLauncher_LocalDir=%SERVERDIR%")});
    // An empty expansion must stay empty, not become "/" by adding the trailing slash. LocalDir,
    // which names ServerDir, is empty as well.
    EXPECT_EQ(GetServerDir(false), QString());
    EXPECT_EQ(GetLocalDir(QString(), false), QString());
}

TEST_F(ConfigParametersTest, SelfReferenceIsCutOffWithATrace)
{
    struct TCycleCase
    {
        QStringList Lines;
        const char* Why;
    };
    // Every cycle must give an empty ServerDir, leave no unexpanded '%' in LocalDir, and trace
    // "riferimento circolare".
    const std::vector<TCycleCase> cases = {
        {{QStringLiteral("KVRLauncher_ServerDir=%SERVERDIR%sub")}, "value names itself"},
        {{QStringLiteral("KVRLauncher_ServerDir=%SERVERDIR-UP%sub")}, "value names its parent"},
        {{QStringLiteral("KVRLauncher_ServerDir=%LOCALDIR%a"),
          QStringLiteral("KVRLauncher_LocalDir=%SERVERDIR%b")},
         "two parameters name each other"},
        {{QStringLiteral("KVRLauncher_ServerDir=/plain"),
          QStringLiteral("KVRLauncher_If_x=IF %SERVERDIR%=/plain/ THEN ServerDir=/ruled")},
         "rule condition names the parameter"},
    };
    for (const TCycleCase& c : cases) {
        ResetParameterCacheForTesting();
        const TTraceCapture trace;
        WriteConfiguration(ProgramFolder(), c.Lines);
        EXPECT_EQ(GetServerDir(false), QString()) << c.Why;
        EXPECT_EQ(GetLocalDir(QString(), false).contains(QLatin1String("%")), false) << c.Why;
        EXPECT_TRUE(trace.Contains(QStringLiteral("riferimento circolare"))) << c.Why;
    }
}

TEST_F(ConfigParametersTest, RedirectThatNamesServerDirIsCutOff)
{
    // Finding ServerDir needs the configuration folder, and this redirect needs ServerDir to find
    // that folder, so the lookup is cut off.
    WriteText(ProgramFolder() + QStringLiteral("RedirectKvrConfigurazione.ini"),
              "%SERVERDIR%conf\r\n");
    WriteConfiguration(ProgramFolder(), {QStringLiteral("KVRLauncher_ServerDir=/srv/prog")});
    EXPECT_EQ(GetServerDir(false), QString());
    EXPECT_TRUE(Trace.Contains(QStringLiteral("riferimento circolare")));
}

TEST_F(ConfigParametersTest, GarbageConfigurationGivesAnswers)
{
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 131 + 7) % 256);
    // One LocalDir line of over a million characters, after two blocks of unreadable bytes around
    // the section header.
    const QByteArray longLine = "KVRLauncher_LocalDir=/" + QByteArray(1 << 20, 'x') + "\r\n";
    WriteText(ProgramFolder() + QStringLiteral("KvrConfigurazione.ini"),
              garbage + "\r\n[palvorex_connect]\r\n" + garbage +
                  "\r\nKVRLauncher_ServerDir=/first\r\n" + "KVRLauncher_ServerDir=/second\r\n" +
                  longLine);
    // Of two ServerDir lines, the first one wins.
    EXPECT_EQ(GetServerDir(false), QStringLiteral("/first/"));
    const QString local = GetLocalDir(QString(), false);
    // The long value is cut so that the answer is 2048 characters, the added trailing slash
    // included.
    EXPECT_EQ(local, QStringLiteral("/") + QString(2046, QLatin1Char('x')) + QLatin1Char('/'));

    ResetParameterCacheForTesting();
    // A parameter under another section is not read.
    WriteText(ProgramFolder() + QStringLiteral("KvrConfigurazione.ini"),
              "[other]\r\nRemoteServerDir=x\r\n");
    EXPECT_EQ(GetParameterConfiguration(QStringLiteral("RemoteServerDir"), QString()), QString());
}

} // namespace
