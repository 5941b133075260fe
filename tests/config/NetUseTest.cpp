/*
 * Checks the network connection layer in two parts. NetUse is driven through TFakeNetUseService,
 * installed for one test by TScopedNetUseService, to check which share is connected, how silent
 * maps to the interactive flag and what is traced. The gio-based service is checked through its
 * helpers, which build the smb address, the answers fed to gio and the code derived from gio's
 * outcome. It is then run end to end against a shell script that takes gio's place on PATH.
 * Results are Windows-style error codes, and NetUseErrorText gives their names.
 */
#include "config/NetUse.h"
#include "config/ConfigFixture.h"
#include "config/FakeNetUseService.h"
#include "config/NetUseGio.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(NetUseTest, ShareRootKeepsServerAndShareOnly)
{
    // A share root is //server/share, and anything after the share is dropped. A bare //server
    // stays as it is, while a path with a single leading slash or a drive letter has no root.
    const struct
    {
        const char* Path;
        const char* Root;
    } cases[] = {
        {"//srv/dati/Prog/Bin/", "//srv/dati"},
        {"//srv/dati/Prog", "//srv/dati"},
        {"//srv/dati/", "//srv/dati"},
        {"//srv/dati", "//srv/dati"},
        {"//srv", "//srv"},
        {"/srv/dati/Prog/", ""},
        {"S:/Prog/Bin/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetShareRoot(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Root)) << c.Path;
}

TEST(NetUseTest, ErrorTextForEveryKnownCodeAndOthers)
{
    // Zero gives no text, and each listed code gives its number and name. Any other value,
    // negative ones included, gives the generic message with the number at its end.
    const struct
    {
        int Code;
        const char* Text;
    } cases[] = {
        {0, ""},
        {5, "(5) ERROR_ACCESS_DENIED"},
        {66, "(66) ERROR_BAD_DEV_TYPE"},
        {67, "(67) ERROR_BAD_NET_NAME"},
        {85, "(85) ERROR_ALREADY_ASSIGNED"},
        {86, "(86) ERROR_INVALID_PASSWORD"},
        {170, "(170) ERROR_BUSY"},
        {1200, "(1200) ERROR_BAD_DEVICE"},
        {1202, "(1202) ERROR_DEVICE_ALREADY_REMEMBERED"},
        {1203, "(1203) ERROR_NO_NET_OR_BAD_PATH"},
        {1204, "(1204) ERROR_BAD_PROVIDER"},
        {1205, "(1205) ERROR_CANNOT_OPEN_PROFILE"},
        {1206, "(1206) ERROR_BAD_PROFILE"},
        {1208, "(1208) ERROR_EXTENDED_ERROR"},
        {1219, "(1219) ERROR_SESSION_CREDENTIAL_CONFLICT"},
        {1220, "(1220) ERROR_REMOTE_SESSION_LIMIT_EXCEEDED"},
        {1222, "(1222) ERROR_NO_NETWORK"},
        {1223, "(1223) ERROR_CANCELLED"},
        {1231, "(1231) ERROR_NETWORK_UNREACHABLE"},
        {1323, "(1323) ERROR_WRONG_PASSWORD"},
        {1326, "(1326) ERROR_LOGON_FAILURE"},
        {1331, "(1331) ERROR_ACCOUNT_DISABLED"},
        {2250, "(2250) ERROR_NOT_CONNECTED"},
        {2401, "(2401) ERROR_OPEN_FILES"},
        {2404, "(2404) ERROR_DEVICE_IN_USE"},
        {53, "Errore non specificato durante NetUse. (53)"},
        {-1, "Errore non specificato durante NetUse. (-1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetUseErrorText(c.Code), QString::fromUtf8(c.Text)) << c.Code;
}

TEST(NetUseTest, BlankLocalNameConnectsTheShareRoot)
{
    // The fake answers 1326 whatever it is asked, so NetUse must hand that code back unchanged.
    const auto fake = std::make_shared<TFakeNetUseService>(1326);
    TScopedNetUseService scoped(fake);
    TTraceCapture trace;
    // There is no local name, so only //srv/dati is connected. Silent is false, which the service
    // receives as Interactive true.
    EXPECT_EQ(NetUse(QString(), QStringLiteral("//srv/dati/Prog/Bin/"), QStringLiteral("mario"),
                     QStringLiteral("segreta"), false),
              1326);
    ASSERT_EQ(fake->Calls.size(), 1);
    EXPECT_EQ(fake->Calls[0].Resource.RemoteName, QStringLiteral("//srv/dati"));
    EXPECT_EQ(fake->Calls[0].UserName, QStringLiteral("mario"));
    EXPECT_EQ(fake->Calls[0].Password, QStringLiteral("segreta"));
    EXPECT_TRUE(fake->Calls[0].Interactive);
    // The failure is traced with the text NetUseErrorText gives for 1326.
    EXPECT_EQ(trace.Lines(), QStringList{QStringLiteral("(1326) ERROR_LOGON_FAILURE")});
}

TEST(NetUseTest, LocalNameKeepsTheWholePathAndSilentNeverAsks)
{
    const auto fake = std::make_shared<TFakeNetUseService>(0);
    TScopedNetUseService scoped(fake);
    TTraceCapture trace;
    // With a local device name the remote path is passed whole, not cut to the share root. Silent
    // true becomes Interactive false.
    EXPECT_EQ(NetUse(QStringLiteral("X:"), QStringLiteral("//srv/dati/Prog"), QStringLiteral("u"),
                     QStringLiteral("p"), true),
              0);
    ASSERT_EQ(fake->Calls.size(), 1);
    EXPECT_EQ(fake->Calls[0].Resource.LocalName, QStringLiteral("X:"));
    EXPECT_EQ(fake->Calls[0].Resource.RemoteName, QStringLiteral("//srv/dati/Prog"));
    EXPECT_FALSE(fake->Calls[0].Interactive);
    // Success is traced too, as one line holding the empty text of code 0.
    EXPECT_EQ(trace.Lines(), QStringList{QString()});
}

TEST(NetUseGioTest, ShareRootBecomesAnSmbAddress)
{
    EXPECT_EQ(SmbUriFromShareRoot(QStringLiteral("//srv/dati")), QStringLiteral("smb://srv/dati/"));
    // Only an exact //server/share becomes an smb address, which ends with a slash. Fewer or more
    // parts, or a single leading slash, give an empty string.
    EXPECT_EQ(SmbUriFromShareRoot(QStringLiteral("//srv")), QString());
    EXPECT_EQ(SmbUriFromShareRoot(QStringLiteral("//srv/dati/x")), QString());
    EXPECT_EQ(SmbUriFromShareRoot(QStringLiteral("/srv/dati")), QString());
}

TEST(NetUseGioTest, AnswersSplitTheDomainFromTheUser)
{
    // gio asks for user, domain and password in that order, one answer per line. The part before
    // the backslash is the domain; with no backslash the domain line stays empty.
    EXPECT_EQ(GioMountAnswers(QStringLiteral("UFFICIO\\mario"), QStringLiteral("pw")),
              QByteArray("mario\nUFFICIO\npw\n"));
    EXPECT_EQ(GioMountAnswers(QStringLiteral("mario"), QStringLiteral("pw")),
              QByteArray("mario\n\npw\n"));
}

TEST(NetUseGioTest, GioOutcomeBecomesAServiceCode)
{
    // Prompt text from one authentication request. askedAgain adds a second request after the
    // first was answered, which shows the answers were rejected.
    const char* asked = "Authentication Required\nEnter user and password for share \"dati\" on "
                        "\"srv\":\nUser [guest]: Domain [WORKGROUP]: Password: \n";
    const char* askedAgain = "Authentication Required\nEnter user and password for share "
                             "\"dati\" on \"srv\":\nUser [guest]: Domain [WORKGROUP]: "
                             "Password: \nAuthentication Required\nEnter user and password for "
                             "share \"dati\" on \"srv\":\nUser [guest]: \n";
    // Exit 0 is success whatever was asked, and an already mounted share also counts as success.
    // Permission denied, or a second authentication request, is a logon failure (1326). A missing
    // share list or share is a bad net name (67), even after one request was answered. An
    // unresolved host is unreachable (1231), and any other failure gives 1203.
    const struct
    {
        int ExitCode;
        const char* Error;
        const char* Prompts;
        int Code;
    } cases[] = {
        {0, "", "", 0},
        {0, "", asked, 0},
        {2, "gio: smb://srv/dati/: Location is already mounted", "", 0},
        {2, "gio: smb://srv/dati/: Permission denied", "", 1326},
        {2, "", askedAgain, 1326},
        {2, "gio: smb://srv/dati/: Failed to retrieve share list from server: No such file", "",
         67},
        // one request answered, then a share the server does not have
        {2, "gio: smb://srv/nessuna/: Failed to mount Windows share: No such file or directory",
         asked, 67},
        {2, "gio: smb://srv/dati/: Failed to resolve hostname", "", 1231},
        {2, "gio: something else", "", 1203},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            NetUseCodeFromGio(c.ExitCode, QString::fromUtf8(c.Error), QString::fromUtf8(c.Prompts)),
            c.Code)
            << c.Error << c.Prompts;
}

TEST(NetUseGioTest, LocalDeviceNamesAndOtherPathsAreRefusedWithoutRunningGio)
{
    TGioNetUseService service;
    // A local device name gives 1200 and a path that is not a share root gives 67. Both answers
    // come before gio would be started, so this test needs no gio on PATH.
    EXPECT_EQ(
        service.AddConnection({QStringLiteral("X:"), QStringLiteral("//srv/dati")}, {}, {}, false),
        1200);
    EXPECT_EQ(service.AddConnection({QString(), QStringLiteral("/srv/dati")}, {}, {}, false), 67);
}

namespace {

// A stand-in for gio on PATH that records its arguments and standard input, then answers as told.
QString InstallFakeGio(const TTestFolder& folder, int exitCode, const QByteArray& errorText)
{
    // The record file gets the arguments as one line, then everything gio reads on standard input.
    const QString record = folder.FilePath(QStringLiteral("gio-record"));
    // errorText goes inside single quotes in the script, so it is echoed to standard error as
    // written as long as it holds no single quote of its own.
    const QByteArray script = "#!/bin/sh\necho \"$@\" > '" + QFile::encodeName(record) +
                              "'\n/bin/cat >> '" + QFile::encodeName(record) + "'\necho '" +
                              errorText + "' >&2\nexit " + QByteArray::number(exitCode) + "\n";
    const QString path = folder.WriteFile(QStringLiteral("bin/gio"), script);
    // The script must be executable for the service to find and run it through PATH.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return record;
}

} // namespace

TEST(NetUseGioTest, GioGetsTheShareAndTheAnswersOnItsInput)
{
    const struct
    {
        int ExitCode;
        const char* Error;
        int Code;
    } cases[] = {
        {0, "", 0},
        {2, "gio: smb://srv/dati/: Permission denied", 1326},
    };
    for (const auto& c : cases) {
        TTestFolder folder;
        const QString record = InstallFakeGio(folder, c.ExitCode, c.Error);
        TScopedEnvironment environment;
        // PATH holds only the script's folder, so the service can run no other gio.
        environment.Set("PATH", folder.FilePath(QStringLiteral("bin")));
        TGioNetUseService service;
        EXPECT_EQ(service.AddConnection({QString(), QStringLiteral("//srv/dati")},
                                        QStringLiteral("segreta"), QStringLiteral("UFFICIO\\mario"),
                                        true),
                  c.Code);
        QFile recorded(record);
        ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
        // The arguments and answers are the same whether gio succeeds or fails: mount with the
        // share's smb address, then user, domain and password on standard input.
        EXPECT_EQ(recorded.readAll(),
                  QByteArray("mount smb://srv/dati/\nmario\nUFFICIO\nsegreta\n"));
    }
}

TEST(NetUseGioTest, MissingGioIsABadProvider)
{
    TTestFolder folder;
    TScopedEnvironment environment;
    // PATH points at an empty folder, so gio cannot be started and the service reports 1204, a bad
    // provider.
    environment.Set("PATH", folder.Path());
    TGioNetUseService service;
    EXPECT_EQ(service.AddConnection({QString(), QStringLiteral("//srv/dati")}, {}, {}, true), 1204);
}
