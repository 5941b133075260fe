/*
 * Tests TLogFile::ConnettiCartellaDiRete, which takes ServerDir and the NetUse_ credentials and
 * asks the net-use service to connect the share that ServerDir lies on. A fake service records
 * each request and answers a chosen code. The fixture installs one fake when constructed, and
 * Connect swaps in a fresh one before each attempt, so Calls holds only that attempt's requests.
 * The tests check which inputs lead to no request, how the share root and the credentials are
 * passed, how each answer is traced, and how the log folder and file name follow a connection. The
 * XDG_RUNTIME_DIR folder is where a mounted share is looked for.
 */
#include "base/DateFormat.h"
#include "base/DateTime.h"
#include "config/ConfigCipher.h"
#include "config/ConfigFixture.h"
#include "config/ConfigParameters.h"
#include "config/FakeNetUseService.h"
#include "log/LogFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// The share root that a deeper ServerDir such as //srv/dati/Prog/Bin is reduced to.
const QString Share = QStringLiteral("//srv/dati");

class ConnettiCartellaDiReteTest : public TConfigTest
{
protected:
    // Fake is declared before Scoped, so it is initialized first and Scoped receives the built
    // pointer; reversing the declarations would hand Scoped an empty pointer.
    ConnettiCartellaDiReteTest() : Fake(std::make_shared<TFakeNetUseService>(0)), Scoped(Fake)
    {
        // Owner-only permissions, as the XDG base directory spec requires of a runtime folder.
        Environment.Set("XDG_RUNTIME_DIR", MakeFolder(QStringLiteral("runtime")));
        QFile::setPermissions(Folder.FilePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void Configure(const QString& serverDir, const QStringList& more = {})
    {
        // The configuration goes into the program folder, with the ServerDir line first and then
        // any extra lines.
        WriteConfiguration(ProgramFolder(),
                           QStringList{QStringLiteral("KVRLauncher_ServerDir=") + serverDir} +
                               more);
    }
    // The trace lines from the "ServerDir=" line on.
    QStringList TraceFromServerDir() const
    {
        const QStringList lines = Trace.Lines();
        // Finds the first line matching the pattern and keeps everything after it; the result is
        // empty when the attempt never traced ServerDir.
        const qsizetype at = lines.indexOf(
            QRegularExpression(QStringLiteral("^> ConnettiCartellaDiRete\\. ServerDir=.*")));
        return at < 0 ? QStringList() : lines.mid(at);
    }
    void Connect(int answer)
    {
        // Each attempt gets a fresh fake with its own answer and empty Calls; the member keeps it
        // alive so it can be inspected after Connect returns.
        Fake = std::make_shared<TFakeNetUseService>(answer);
        SetNetUseServiceForTesting(Fake);
        TLogFile log(false);
        log.ConnettiCartellaDiRete();
    }

    std::shared_ptr<TFakeNetUseService> Fake;
    TScopedNetUseService Scoped;
};

} // namespace

TEST_F(ConnettiCartellaDiReteTest, LocalServerDirIsNeverConnected)
{
    for (const QString& serverDir :
         {Folder.FilePath(QStringLiteral("srv/Prog/Bin/")), QStringLiteral("S:/Prog/Bin/")}) {
        // The parameter cache is reset so each pass reads its own configuration rather than the
        // previous one.
        ResetParameterCacheForTesting();
        Configure(serverDir,
                  {QStringLiteral("NetUse_user=u"), QStringLiteral("NetUse_password=p")});
        TTraceCapture trace;
        Connect(0);
        EXPECT_TRUE(Fake->Calls.isEmpty());
        EXPECT_TRUE(trace.Lines().contains(
            QStringLiteral("> ConnettiCartellaDiRete. ServerDir non è una cartella condivisa. "
                           "Non c'è niente da connettere")))
            << serverDir.toStdString();
        // No ServerDir=" line shows the method stopped before tracing any share.
        EXPECT_FALSE(trace.Contains(QStringLiteral("ServerDir=\""))) << serverDir.toStdString();
    }
}

TEST_F(ConnettiCartellaDiReteTest, DeepShareIsConnectedAtItsRootAndEachOutcomeIsTraced)
{
    // The user name, domain and backslash included, must reach the service exactly as written.
    Configure(QStringLiteral("//srv/dati/Prog/Bin"),
              {QStringLiteral("NetUse_user=UFFICIO\\mario"), QStringLiteral("NetUse_password=pw")});
    // Each answer code has its own trace line, while 53, which has none of its own, gets the
    // generic line that ends with the code.
    const struct
    {
        int Code;
        const char* Line;
    } cases[] = {
        {0, "> Connesso a  \"//srv/dati\""},
        {1219, "> Connessione \"//srv/dati\" già presente."},
        {1326, "> (1326) ERROR_LOGON_FAILURE"},
        {53, "> Errore non specificato durante NetUse. (53)"},
    };
    for (const auto& c : cases) {
        TTraceCapture trace;
        Connect(c.Code);
        // ASSERT ends this test before Calls[0] is read from an empty list.
        ASSERT_EQ(Fake->Calls.size(), 1) << c.Code;
        EXPECT_EQ(Fake->Calls[0].Resource.RemoteName, Share);
        // The share is connected without a local name.
        EXPECT_TRUE(Fake->Calls[0].Resource.LocalName.isEmpty());
        EXPECT_EQ(Fake->Calls[0].UserName, QStringLiteral("UFFICIO\\mario"));
        EXPECT_EQ(Fake->Calls[0].Password, QStringLiteral("pw"));
        EXPECT_TRUE(Fake->Calls[0].Interactive);
        // The service's own line comes between the two.
        const QStringList lines = trace.Lines();
        const qsizetype at = lines.indexOf(
            QStringLiteral("> ConnettiCartellaDiRete. ServerDir=\"") + Share + QLatin1Char('"'));
        ASSERT_GE(at, 0);
        EXPECT_EQ(lines.indexOf(QString::fromUtf8(c.Line)), at + 2) << c.Code;
    }
}

TEST_F(ConnettiCartellaDiReteTest, ShareAlreadyMountedAndWritableIsLeftAlone)
{
    // Where gvfsd-fuse would show the share once mounted.
    MakeFolder(QStringLiteral("runtime/gvfs/smb-share:server=srv,share=dati"));
    // The mounted folder already exists and is writable, so no request is made and the trace ends
    // with "già connessa.".
    Configure(Share + QStringLiteral("/Prog/Bin/"),
              {QStringLiteral("NetUse_user=u"), QStringLiteral("NetUse_password=p")});
    Connect(0);
    EXPECT_TRUE(Fake->Calls.isEmpty());
    EXPECT_EQ(TraceFromServerDir(),
              QStringList({QStringLiteral("> ConnettiCartellaDiRete. ServerDir=\"//srv/dati\""),
                           QStringLiteral("> già connessa.")}));
}

TEST_F(ConnettiCartellaDiReteTest, WithoutConfigurationFileNothingIsAttempted)
{
    // The launcher batch line supplies ServerDir, as the traced share shows, yet without the
    // configuration file no request follows.
    Folder.WriteFile(QStringLiteral("bin/Kvr_Launcher.bat"),
                     "set ServerDir=//srv/dati/Prog/Bin\r\n");
    Connect(0);
    EXPECT_TRUE(Fake->Calls.isEmpty());
    EXPECT_EQ(TraceFromServerDir(),
              QStringList({QStringLiteral("> ConnettiCartellaDiRete. ServerDir=\"//srv/dati\""),
                           QStringLiteral("> KvrConfigurazione.ini Non trovato.")}));
}

TEST_F(ConnettiCartellaDiReteTest, MissingCredentialsEndQuietly)
{
    // The cases are no credentials, user only, password only, and an empty user with a password.
    const QStringList cases[] = {
        {},
        {QStringLiteral("NetUse_user=mario")},
        {QStringLiteral("NetUse_password=pw")},
        {QStringLiteral("NetUse_user="), QStringLiteral("NetUse_password=pw")},
    };
    for (const QStringList& credentials : cases) {
        ResetParameterCacheForTesting();
        Configure(QStringLiteral("//srv/dati/Prog/Bin"), credentials);
        TTraceCapture trace;
        Connect(0);
        EXPECT_TRUE(Fake->Calls.isEmpty()) << credentials.join(QLatin1Char(' ')).toStdString();
        // The ServerDir line is the last one traced, so each case ends without any further trace
        // or request.
        EXPECT_EQ(trace.Lines().last(),
                  QStringLiteral("> ConnettiCartellaDiRete. ServerDir=\"//srv/dati\""));
    }
}

TEST_F(ConnettiCartellaDiReteTest, EncipheredPasswordIsDecipheredBeforeUse)
{
    // A value with the cipher prefix that cannot be deciphered still leads to a request, with an
    // empty password.
    const struct
    {
        QString Stored;
        QString Used;
    } cases[] = {
        {EncryptConfigValue(QStringLiteral("segreta")), QStringLiteral("segreta")},
        {QStringLiteral("CRIPT2:non-decifrabile"), QString()},
    };
    for (const auto& c : cases) {
        ResetParameterCacheForTesting();
        Configure(
            QStringLiteral("//srv/dati/Prog/Bin"),
            {QStringLiteral("NetUse_user=mario"), QStringLiteral("NetUse_password=") + c.Stored});
        Connect(0);
        ASSERT_EQ(Fake->Calls.size(), 1) << c.Stored.toStdString();
        EXPECT_EQ(Fake->Calls[0].Password, c.Used) << c.Stored.toStdString();
    }
}

TEST_F(ConnettiCartellaDiReteTest, LogFolderIsCheckedAgainAfterAnAttempt)
{
    const QString logFolder = Folder.FilePath(QStringLiteral("share/Log/"));
    const struct
    {
        QStringList Credentials;
        bool Available;
    } cases[] = {
        {{QStringLiteral("NetUse_user=mario"), QStringLiteral("NetUse_password=pw")}, true},
        {{QStringLiteral("NetUse_user=mario")}, false},
    };
    for (const auto& c : cases) {
        ResetParameterCacheForTesting();
        // Removed at the start of each case so the log begins unavailable.
        QDir(logFolder).removeRecursively();
        Configure(QStringLiteral("//srv/dati/Prog/Bin"), c.Credentials);
        const auto fake = std::make_shared<TFakeNetUseService>(0);
        // The fake creates the log folder when asked to connect, which makes the share reachable
        // only through the attempt.
        fake->OnConnect = [&] { QDir().mkpath(logFolder); };
        SetNetUseServiceForTesting(fake);
        TLogFile log(false);
        log.SetFileName(logFolder + QStringLiteral("a.log"));
        ASSERT_FALSE(log.Available());
        // With only a user no attempt is made; the folder exists now, yet Available stays false,
        // so availability is re-checked only after an attempt.
        if (!c.Available)
            QDir().mkpath(logFolder); // reachable now, but nobody asks again
        log.ConnettiCartellaDiRete();
        EXPECT_EQ(log.Available(), c.Available);
    }
}

TEST_F(ConnettiCartellaDiReteTest, MonthlyLogMovesToTheShareOnceTheConnectionMountsIt)
{
    const QString mounted =
        Folder.FilePath(QStringLiteral("runtime/gvfs/smb-share:server=srv,share=dati"));
    Configure(Share + QStringLiteral("/Prog/Bin/"),
              {QStringLiteral("NetUse_user=mario"), QStringLiteral("NetUse_password=pw")});
    // This uses the fake made by the constructor and calls ConnettiCartellaDiRete directly, so it
    // relies on Scoped having put that fake in use.
    Fake->OnConnect = [&] { QDir().mkpath(mounted + QStringLiteral("/Prog/Bin")); };
    TLogFile log(true);
    // Not mounted yet: never a folder named after the share, which would be a local one.
    EXPECT_FALSE(log.FileName().startsWith(QStringLiteral("//")));
    EXPECT_FALSE(log.FileName().startsWith(mounted));
    log.ConnettiCartellaDiRete();
    // Once the connection creates mounted/Prog/Bin, the file name moves under
    // mounted/Prog/Archivio/Log/, beside Bin.
    EXPECT_TRUE(log.FileName().startsWith(mounted + QStringLiteral("/Prog/Archivio/Log/")))
        << log.FileName().toStdString();
    log.Log(QStringLiteral("riga sulla condivisione"));
    // The line lands in the current year's subfolder of that folder, under the name
    // ComposeLogFileName gives.
    EXPECT_TRUE(QFile::exists(mounted + QStringLiteral("/Prog/Archivio/Log/") +
                              FormatDateTime(QStringLiteral("yyyy"), Now()) + QLatin1Char('/') +
                              TLogFile::ComposeLogFileName()));
}
