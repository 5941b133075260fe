/*
 * Tests the two actions on the server folder: rebuilding the file list and syncing to
 * RemoteServerDir. The fixture fills a TRemoteActionView whose callbacks record shown lines,
 * logged lines and message pumps, so tests see what the user would see. A fake rclone records its
 * arguments in a file, and each test checks that the busy count returns to zero.
 */
#include "remote/RemoteActions.h"
#include "remote/RemoteTestFixture.h"

#include "base/BusyCursor.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

class RemoteActionsTest : public TRemoteTest
{
protected:
    RemoteActionsTest() : Server(MakeFolder(QStringLiteral("srv")))
    {
        Folder.WriteFile(QStringLiteral("srv/a.exe"), "a");
        View.ShowLine = [this](const QString& text) { Shown << text; };
        View.LogLine = [this](const QString& text) { Logged << text; };
        View.ProcessMessages = [this] { ++Pumped; };
    }

    // Clearing the parameter cache after writing makes the next call read the new lines.
    void Configure(const QStringList& lines) const
    {
        WriteConfiguration(ProgramFolder(), lines);
        ResetParameterCacheForTesting();
    }

    bool RCloneRan() const
    {
        return QFile::exists(Folder.FilePath(QStringLiteral("fakebin/rclone.args")));
    }
    QString RCloneArgs() const
    {
        return QString::fromUtf8(ReadBytes(Folder.FilePath(QStringLiteral("fakebin/rclone.args"))));
    }

    QString Server;
    TRemoteActionView View;
    QStringList Shown;
    QStringList Logged;
    int Pumped = 0;
};

TEST_F(RemoteActionsTest, ListActionRebuildsTheListOfServerDirResolvedAgain)
{
    Configure({QStringLiteral("KVRLauncher_ServerDir=") + Server});
    QString serverDir = QStringLiteral("/old/");
    // serverDir is both input and output. The first shown line uses the value passed in; the
    // variable is then replaced by the configured ServerDir, and the result line names the created
    // list. Messages are pumped twice.
    actElencoFileExecute(serverDir, View);
    EXPECT_EQ(serverDir, Server);
    EXPECT_EQ(Shown, (QStringList{QStringLiteral("Aggiornamento elenco file (/old/) in corso..."),
                                  QStringLiteral("Creato file \"") + Server +
                                      QStringLiteral("ElencoFileDisponibili.txt\"")}));
    EXPECT_TRUE(Logged.isEmpty());
    EXPECT_EQ(Pumped, 2);
    EXPECT_EQ(BusyCount(), 0);
    EXPECT_TRUE(QFile::exists(Server + QStringLiteral("ElencoFileDisponibili.txt")));
}

TEST(RemoteActionHints, TextsOfTheActions)
{
    EXPECT_EQ(ElencoFileHint(), QStringLiteral("Aggiorna l'elenco dei file con data e ora "
                                               "disponibili. \r\nServe per velocizzare l'avvio "
                                               "dei client."));
    EXPECT_TRUE(SyncRemoteServerDirHint().startsWith(
        QStringLiteral("Esegue un \"sync\" tra ServerDir e RemoteServerDir.\r\nQuesto")));
}

TEST_F(RemoteActionsTest, ListActionThatWritesNothingShowsOnlyItsFirstLine)
{
    QString serverDir = Server;
    // Without a configured ServerDir the folder comes back empty and no result line follows.
    actElencoFileExecute(serverDir, View); // ServerDir is not configured
    EXPECT_EQ(serverDir, QString());
    EXPECT_EQ(Shown, QStringList{QStringLiteral("Aggiornamento elenco file (") + Server +
                                 QStringLiteral(") in corso...")});
    EXPECT_EQ(BusyCount(), 0);
}

TEST_F(RemoteActionsTest, SyncActionRunsOnlyWithRemoteServerDirAndParameters)
{
    // The fake writes each argument on its own line and exits with 3.
    UseFakeRClone("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\nexit 3\n");
    const QString remote = QStringLiteral("gdrive:Bin");
    const struct
    {
        const char* Case;
        QString ServerDir;
        QString Remote;
        QString Parameters;
        bool Runs;
    } cases[] = {
        {"no remote", Server, QString(), QStringLiteral("--fast-list"), false},
        {"no ServerDir", Folder.FilePath(QStringLiteral("gone/")), remote,
         QStringLiteral("--fast-list"), false},
        {"no parameters", Server, remote, QString(), false},
        {"a failing sync", Server, remote, QStringLiteral("--fast-list"), true},
    };
    // A missing remote, a missing folder or empty parameters each skip rclone and show nothing. A
    // run shows the done line even though the tool failed.
    for (const auto& c : cases) {
        Configure({QStringLiteral("RemoteServerDir_Parameters=") + c.Parameters});
        Shown.clear();
        actSyncRemoteServerDirExecute(c.ServerDir, c.Remote, View);
        EXPECT_EQ(RCloneRan(), c.Runs) << c.Case;
        const QStringList expected =
            c.Runs ? QStringList{QStringLiteral("Sync eseguito su gdrive:Bin")} : QStringList();
        EXPECT_EQ(Shown, expected) << c.Case;
        EXPECT_EQ(BusyCount(), 0) << c.Case;
    }
    // Only the last case runs rclone, so the file holds its arguments: sync, the source ending in
    // one slash, the remote, then the logging options, with the parameters after them.
    EXPECT_TRUE(RCloneArgs().startsWith(QStringLiteral("sync\n") + Server.chopped(1) +
                                        QStringLiteral("/\ngdrive:Bin\n--verbose\n--log-file\n")))
        << RCloneArgs().toStdString();
    EXPECT_TRUE(RCloneArgs().contains(QStringLiteral("\n--fast-list\n")));
}

TEST_F(RemoteActionsTest, SyncActionMirrorsServerDirWithTheRealTool)
{
    const QString mirror = Folder.FilePath(QStringLiteral("mirror"));
    Folder.WriteFile(QStringLiteral("mirror/stale.dll"), "s");
    Configure({QStringLiteral("RemoteServerDir_Parameters=") + RCloneConfigParameter()});
    // A sync, unlike a copy, deletes what the source lacks, so stale.dll must be gone.
    actSyncRemoteServerDirExecute(Server, QStringLiteral(":local:") + mirror, View);
    EXPECT_EQ(ReadBytes(mirror + QStringLiteral("/a.exe")), QByteArray("a"));
    EXPECT_FALSE(QFile::exists(mirror + QStringLiteral("/stale.dll")));
    EXPECT_EQ(Shown, QStringList{QStringLiteral("Sync eseguito su :local:") + mirror});
}

} // namespace
