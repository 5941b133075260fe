// covastro-update with ServerDir on a Windows share served by a real Samba server on 127.0.0.1:
// the connection step mounts it through GVFS with the configured credentials, and the read, the
// backups, the run and the log all work on the mounted share.
#include "base/Translate.h"
#include "cli/ExitStatus.h"
#include "config/ConfigParameters.h"
#include "config/NetUse.h"
#include "log/LogFile.h"
#include "platform/SystemInfo.h"
#include "support/TestGvfs.h"
#include "support/TestSamba.h"
#include "update/WorkflowFixture.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <memory>

namespace {

const TDateTime January = EncodeDateTime(2024, 1, 10, 9, 0, 0);
const TDateTime February = EncodeDateTime(2024, 2, 20, 16, 30, 0);
constexpr int ChildTimeoutMs = 180000;
const QString Password = QStringLiteral("Segreto-1");

struct TChildResult
{
    int ExitCode = -1;
    QString Output; // standard output and standard error
};

QString ReasonToSkip()
{
    if (TTestSamba::Program().isEmpty())
        return QStringLiteral("smbd is not installed (Debian package samba)");
    return TTestGvfs::MissingReason();
}

QByteArray Content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class ShareEndToEndTest : public TWorkflowTest
{
protected:
    void SetUp() override
    {
        const QString reason = ReasonToSkip();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        // The share is the folder holding ServerDir ("srv/prog"): the backups and the log
        // folder beside ServerDir lie on it too.
        Samba = std::make_unique<TTestSamba>(MakeFolder(QStringLiteral("samba")),
                                             QStringLiteral("programmi"),
                                             Folder.FilePath(QStringLiteral("srv")));
        QString error;
        ASSERT_TRUE(Samba->Start(GetLoginName(), Password, error)) << error.toStdString();
        Gvfs = std::make_unique<TTestGvfs>(MakeFolder(QStringLiteral("run")));
        ASSERT_TRUE(Gvfs->Start(error)) << error.toStdString();
        // For gio started by this process and by the program alike.
        Environment.Set("XDG_RUNTIME_DIR", Gvfs->RuntimeFolder());
        Environment.Set("DBUS_SESSION_BUS_ADDRESS", Gvfs->BusAddress());
        ASSERT_TRUE(QFile::copy(QStringLiteral(COVASTRO_UPDATE_PROGRAM), Program()));
    }

    QString Program() const { return ProgramFolder() + QStringLiteral("covastro-update"); }
    QString ShareServerDir() const { return Samba->ShareRoot() + QStringLiteral("/prog/"); }

    // The program knows only the share, never the folder Samba serves.
    void ConfigureShare(const QString& password)
    {
        WriteConfiguration(ProgramFolder(),
                           {QStringLiteral("KVRLauncher_ServerDir=") + ShareServerDir(),
                            QStringLiteral("UrlServerAggiornamenti=") + Server.BaseUrl(),
                            QStringLiteral("NetUse_user=") + GetLoginName(),
                            QStringLiteral("NetUse_password=") + password});
        ResetParameterCacheForTesting();
    }

    TChildResult RunCommand(const QString& command) const
    {
        QProcess child;
        child.setProcessEnvironment(EnvironmentWithOwnTemporaryFolder());
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(Program(), {command});
        if (!child.waitForFinished(ChildTimeoutMs)) {
            child.kill();
            child.waitForFinished();
        }
        return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
                QString::fromUtf8(child.readAll())};
    }

    // The monthly logs in the log folder above ServerDir, on the share.
    QString ShareLogText() const
    {
        QString text;
        QDirIterator logs(Folder.FilePath(QStringLiteral("srv/Archivio/Log")),
                          {QStringLiteral("covastro_*.log")}, QDir::Files,
                          QDirIterator::Subdirectories);
        while (logs.hasNext())
            text += QString::fromLatin1(Content(logs.next()));
        return text;
    }

    // Declared in this order, so that GVFS lets go of the share before Samba stops.
    std::unique_ptr<TTestSamba> Samba;
    std::unique_ptr<TTestGvfs> Gvfs;
};

} // namespace

TEST_F(ShareEndToEndTest, WrongPasswordIsALogonFailureAndLeavesTheShareUnmounted)
{
    InstalledFile(QStringLiteral("a.txt"), "a vecchio", January);
    ConfigureShare(QStringLiteral("sbagliata"));

    TLogFile log(false);
    log.ConnettiCartellaDiRete();
    EXPECT_TRUE(Trace.Contains(QStringLiteral("> ") + NetUseErrorText(NetUseLogonFailure)))
        << Trace.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(NetUseErrorText(NetUseLogonFailure), QStringLiteral("(1326) ERROR_LOGON_FAILURE"));
    EXPECT_TRUE(GetServerDir(false).isEmpty());
    EXPECT_TRUE(QDir(Gvfs->FuseFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));

    // The program tells the user, and does nothing else.
    const TChildResult check = RunCommand(QStringLiteral("check"));
    EXPECT_EQ(check.ExitCode, int(TExitStatus::ConfigurationMissing)) << check.Output.toStdString();
    EXPECT_TRUE(check.Output.contains(ServerDirProblem())) << check.Output.toStdString();
    EXPECT_TRUE(ServerDirProblem().contains(QStringLiteral("non è montata")));
    EXPECT_EQ(Content(ServerDir + QStringLiteral("a.txt")), QByteArray("a vecchio"));
}

TEST_F(ShareEndToEndTest, ReadBackupsAndRunWorkOnTheShareMountedWithTheConfiguredUser)
{
    VendorFile(QStringLiteral("a.txt"), "a nuovo", February);
    VendorFile(QStringLiteral("lib/b.dat"), "b nuovo", February);
    Publish();
    InstalledFile(QStringLiteral("a.txt"), "a vecchio", January);
    ConfigureShare(Password);

    // The program's first step connects the share with the configured user and password.
    const TChildResult check = RunCommand(QStringLiteral("check"));
    ASSERT_EQ(check.ExitCode, int(TExitStatus::UpdatesAvailable)) << check.Output.toStdString();
    const QString mounted =
        Gvfs->FuseFolder() +
        QStringLiteral("/smb-share:port=%1,server=127.0.0.1,share=programmi/").arg(Samba->Port());
    EXPECT_EQ(GetServerDir(false), mounted + QStringLiteral("prog/"));
    EXPECT_TRUE(Trace.Contains(QStringLiteral("\" è la cartella locale \"") + mounted))
        << Trace.Lines().join(QLatin1Char('\n')).toStdString();

    // The second backup moves the first one on: folders renamed on the share.
    for (int backup = 0; backup < 2; ++backup) {
        const TChildResult copied = RunCommand(QStringLiteral("backup"));
        ASSERT_EQ(copied.ExitCode, int(TExitStatus::Ok)) << copied.Output.toStdString();
    }
    EXPECT_EQ(Content(Folder.FilePath(QStringLiteral("srv/prog.old-1/a.txt"))), "a vecchio");
    EXPECT_EQ(Content(Folder.FilePath(QStringLiteral("srv/prog.old-2/a.txt"))), "a vecchio");

    const TChildResult run = RunCommand(QStringLiteral("run"));
    ASSERT_EQ(run.ExitCode, int(TExitStatus::Ok)) << run.Output.toStdString();
    EXPECT_EQ(Content(ServerDir + QStringLiteral("a.txt")), QByteArray("a nuovo"));
    EXPECT_EQ(Content(ServerDir + QStringLiteral("lib/b.dat")), QByteArray("b nuovo"));
    // The published time survives the share.
    EXPECT_EQ(QFileInfo(ServerDir + QStringLiteral("a.txt")).lastModified(),
              QFileInfo(Folder.FilePath(QStringLiteral("vendor/a.txt"))).lastModified());
    EXPECT_FALSE(QFile::exists(Folder.FilePath(QStringLiteral("srv/prog.journal"))));
    // The list of available files is written after the run, through a temporary and a rename,
    // and written again over itself by the list command.
    const QString list = ServerDir + QStringLiteral("ElencoFileDisponibili.txt");
    EXPECT_TRUE(Content(list).contains("b.dat"));
    QFile::remove(ServerDir + QStringLiteral("lib/b.dat"));
    const TChildResult listed = RunCommand(QStringLiteral("list"));
    ASSERT_EQ(listed.ExitCode, int(TExitStatus::Ok)) << listed.Output.toStdString();
    EXPECT_TRUE(Content(list).contains("a.txt"));
    EXPECT_FALSE(Content(list).contains("b.dat"));

    const QString log = ShareLogText();
    for (const char* fragment :
         {"check (senza terminale)", "backup (senza terminale)", "run (senza terminale)",
          "Aggiornati 2 file", "list (senza terminale)"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(fragment))) << fragment << "\n"
                                                               << log.toStdString();
}
