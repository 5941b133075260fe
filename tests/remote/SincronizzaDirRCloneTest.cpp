/*
 * Tests Sincronizza_Dir_RClone end to end: the call checks its arguments, writes a shell script
 * into ScriptFolder, runs rclone through it, and answers a result code plus messages. Each test
 * starts from a source tree with a top-level, a nested and a hidden file. Some cases run the
 * installed rclone against a :local: remote. Others put a fake rclone on PATH to force exit
 * statuses, record arguments or break the listing that verification reads. Messages starts with a
 * leftover entry, so every exact match on it also shows that the call drops what was there before.
 */
#include "remote/SincronizzaDirRClone.h"
#include "remote/RCloneScript.h"
#include "remote/RemoteTestFixture.h"

#include "platform/FileTimes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class SincronizzaDirRCloneTest : public TRemoteTest
{
protected:
    // A top-level file, a file in a subfolder and a dot file, so the tests can see that recursion
    // and hidden files are carried over.
    SincronizzaDirRCloneTest()
    {
        Folder.WriteFile(QStringLiteral("src/a.txt"), "a");
        Folder.WriteFile(QStringLiteral("src/sub/b.txt"), "bb");
        Folder.WriteFile(QStringLiteral("src/.hidden"), "h");
    }

    QString Source() const { return Folder.FilePath(QStringLiteral("src/")); }
    QString Remote() const
    {
        // The :local: prefix makes rclone treat the local dst folder as a remote, so the
        // destination counts as cloud while nothing leaves the machine.
        return QStringLiteral(":local:") + Folder.FilePath(QStringLiteral("dst"));
    }
    QString Mirrored(const QString& relative) const
    {
        return Folder.FilePath(QStringLiteral("dst/") + relative);
    }

    int Run(const QString& mode, const QString& source, const QString& destination,
            bool verify = false, const QString& parameters = QString())
    {
        // A marker value: a path that returned without setting result would leave 12345, which no
        // case expects.
        int result = 12345;
        // An empty parameters argument falls back to the fixture's --config option, so the real
        // rclone reads the test's empty configuration.
        Sincronizza_Dir_RClone(mode, source, destination,
                               parameters.isEmpty() ? RCloneConfigParameter() : parameters,
                               QString(), verify, result, &Messages);
        return result;
    }

    QStringList Messages{QStringLiteral("left over from before")};
};

TEST_F(SincronizzaDirRCloneTest, ChecksStopBeforeAnyScriptIsWritten)
{
    // Each case breaks one check, and the codes give their order: no rclone -1, blank source -1,
    // no destination -2, two local folders or two remotes -3.
    const struct
    {
        bool HasRClone;
        const char* Source;
        const char* Destination;
        int Result;
        const char* Message;
    } cases[] = {
        {false, "/srv/p/", "gdrive:Bin", -1, "Programma \"rclone\" non disponibile."},
        {true, " ", "gdrive:Bin", -1, "La cartella di origine non è stata indicata."},
        {true, "/srv/p/", "", -2, "La cartella di destinazione non è stata indicata."},
        {true, "/srv/p/", "C:\\Prog", -3,
         "Le cartelle non possono essere entrambe cloud o entrambe locali."},
        {true, ":s3:bucket/path", "gdrive:Backup/Bin", -3,
         "Le cartelle non possono essere entrambe cloud o entrambe locali."},
    };
    for (const auto& c : cases) {
        // If anything ran the fake rclone, it would leave a .ran file beside itself.
        if (c.HasRClone)
            UseFakeRClone("touch \"$0.ran\"\n");
        else
            UseNoRClone();
        EXPECT_EQ(Run(QString(), QString::fromUtf8(c.Source), QString::fromUtf8(c.Destination)),
                  c.Result)
            << c.Message;
        EXPECT_EQ(Messages, QStringList{QString::fromUtf8(c.Message)});
        EXPECT_FALSE(QFile::exists(Folder.FilePath(QStringLiteral("fakebin/rclone.ran"))));
        // A refused request must not leave any script behind.
        EXPECT_TRUE(ScriptFolderFiles().isEmpty());
    }
}

TEST_F(SincronizzaDirRCloneTest, CopyAddsAndSyncDeletesWithTheRealTool)
{
    ASSERT_EQ(Run(QString(), Source(), Remote()), 0)
        << Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_EQ(ReadBytes(Mirrored(QStringLiteral("sub/b.txt"))), QByteArray("bb"));
    EXPECT_TRUE(QFile::exists(Mirrored(QStringLiteral(".hidden"))));
    // The trace records the exit status that the script saw.
    EXPECT_TRUE(Trace.Contains(QStringLiteral("> esito_out=0")));

    QFile::remove(Folder.FilePath(QStringLiteral("src/a.txt")));
    ASSERT_EQ(Run(QStringLiteral("copy"), Source(), Remote()), 0);
    EXPECT_TRUE(QFile::exists(Mirrored(QStringLiteral("a.txt")))); // a copy deletes nothing
    // Unlike the copy, sync removes a.txt from the mirror now that it is gone from the source.
    ASSERT_EQ(Run(QStringLiteral("sync"), Source(), Remote()), 0);
    EXPECT_FALSE(QFile::exists(Mirrored(QStringLiteral("a.txt"))));
    EXPECT_TRUE(QFile::exists(Mirrored(QStringLiteral("sub/b.txt"))));

    // The script removed itself; rclone's log, output, errors and exit status stay.
    const QStringList left = ScriptFolderFiles();
    // Every run here writes names with the same time stamp and process id, so each run overwrites
    // the last one's files and four remain.
    ASSERT_EQ(left.size(), 4) << left.join(QLatin1Char(' ')).toStdString();
    for (const QString& file : left)
        EXPECT_TRUE(file.startsWith(QStringLiteral("CloudSincro_20240305_140709_")) &&
                    file.contains(QStringLiteral("_.sh_")))
            << file.toStdString();
}

TEST_F(SincronizzaDirRCloneTest, VerificationListsBothSidesAndReportsWhatIsMissing)
{
    ASSERT_EQ(Run(QString(), Source(), Remote(), true), 0)
        << Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Messages.isEmpty());

    Folder.WriteFile(QStringLiteral("src/sub/new.txt"), "n");
    // The exclusion keeps new.txt off the remote, so comparing the two listings finds it missing
    // and names it by its path below Source.
    const int result = Run(QString(), Source(), Remote(), true,
                           RCloneConfigParameter() + QStringLiteral(" --exclude new.txt"));
    EXPECT_EQ(result, SincroNotTransferred);
    EXPECT_EQ(Messages,
              QStringList{QStringLiteral("Non e' stato aggiunto il file \"sub/new.txt\"")});
    // The verification's listing files live in KvrLauncher, apart from the synchronisation's own
    // result files.
    EXPECT_TRUE(QDir(Temp + QStringLiteral("Palvorex/KvrLauncher"))
                    .entryList(QDir::Files)
                    .isEmpty()); // listing script and output are removed
}

TEST_F(SincronizzaDirRCloneTest, FailingRunGivesRCloneStatusAndPointsToItsLog)
{
    // nosuchremote is not defined in the empty configuration, so the real rclone fails with a
    // positive status of its own.
    const int result = Run(QString(), Source(), QStringLiteral("nosuchremote:Bin"));
    EXPECT_NE(result, 0);
    EXPECT_GT(result, 0);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Errore ") + QString::number(result) +
                                    QStringLiteral(" durante ShellExecute().")});
    EXPECT_TRUE(Trace.Contains(QStringLiteral("> Puoi vedere il log in \"") + ScriptFolder() +
                               QStringLiteral("CloudSincro_")));
    // The log is kept after a failure, and it holds rclone's account of the error.
    const QStringList logs = ScriptFolderFiles().filter(QStringLiteral("_log.log"));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_FALSE(ReadBytes(ScriptFolder() + logs.first()).isEmpty());
}

TEST_F(SincronizzaDirRCloneTest, StatusOfAFakeToolBecomesTheResult)
{
    const struct
    {
        QByteArray Body;
        int Result;
    } cases[] = {
        {"exit 3\n", 3},
        {"exit 0\n", 0},
        {"kill -9 $$\n", 137},   // rclone killed: the shell reports the signal
        {"kill -9 $PPID\n", -3}, // the script itself killed: no status file
    };
    for (const auto& c : cases) {
        // An earlier run's status must never be read as this run's.
        Folder.WriteFile(
            QStringLiteral("tmp/Palvorex/RemoteServerDir/CloudSincro_20240305_140709_") +
                QString::number(QCoreApplication::applicationPid()) +
                QStringLiteral("_.sh_errorlevel.log"),
            "0\n");
        // The status file planted above holds 0, so any case that read it instead of its own run's
        // status would fail.
        UseFakeRClone(c.Body);
        EXPECT_EQ(Run(QStringLiteral("sync"), Source(), Remote()), c.Result) << c.Body.constData();
        // A zero status gives no message; any other status, including the -3 for a missing status
        // file, is reported with its number.
        const QStringList expected =
            c.Result == 0 ? QStringList()
                          : QStringList{QStringLiteral("Errore ") + QString::number(c.Result) +
                                        QStringLiteral(" durante ShellExecute().")};
        EXPECT_EQ(Messages, expected) << c.Body.constData();
    }
}

TEST_F(SincronizzaDirRCloneTest, NamesWithShellCharactersReachRCloneUnchanged)
{
    // Quotes, expansions, command substitutions and a semicolon: if the script pasted these names
    // into its text unquoted, the shell would run a touch and leave M1, M2 or M3 behind.
    const QString hostile =
        QStringLiteral("a b 'q' \"d\" $HOME ${X} $(touch M1) `touch M2`; touch M3");
    const QString source = Folder.FilePath(QStringLiteral("src/") + hostile + QLatin1Char('/'));
    Folder.WriteFile(QStringLiteral("src/") + hostile + QStringLiteral("/f;$(x).txt"), "f");
    const QString remote =
        QStringLiteral(":local:") + Folder.FilePath(QStringLiteral("dst/")) + hostile;

    // The fake rclone writes each argument it received on its own line, so an argument that the
    // shell split or expanded would show up as a different list.
    UseFakeRClone("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
    ASSERT_EQ(Run(QStringLiteral("copy"), source, remote), 0);
    const QStringList args =
        QString::fromUtf8(ReadBytes(Folder.FilePath(QStringLiteral("fakebin/rclone.args"))))
            .split(QLatin1Char('\n'));
    // Mode, source, remote and --verbose come first; the file's last line is empty after its final
    // newline.
    ASSERT_GE(args.size(), 4);
    EXPECT_EQ(args.at(0), QStringLiteral("copy"));
    EXPECT_EQ(args.at(1), source);
    EXPECT_EQ(args.at(2), remote);
    EXPECT_EQ(args.at(3), QStringLiteral("--verbose"));

    // The real tool copies the file from the folder of that name.
    Environment.Set("PATH", QStringLiteral("/usr/bin:/bin"));
    ASSERT_EQ(Run(QStringLiteral("copy"), source, remote), 0);
    EXPECT_EQ(ReadBytes(Folder.FilePath(QStringLiteral("dst/")) + hostile +
                        QStringLiteral("/f;$(x).txt")),
              QByteArray("f"));
    // The markers are looked for both in the script folder and in the test's current folder.
    for (const char* marker : {"M1", "M2", "M3"}) {
        EXPECT_FALSE(QFile::exists(ScriptFolder() + QLatin1String(marker))) << marker;
        EXPECT_FALSE(QFile::exists(QDir::currentPath() + QLatin1Char('/') + QLatin1String(marker)))
            << marker;
    }
}

TEST_F(SincronizzaDirRCloneTest, ScriptThatCannotBeWrittenIsReported)
{
    // A plain file where the script folder should be makes that folder impossible to create, so
    // the script cannot be written.
    Folder.WriteFile(QStringLiteral("tmp/Palvorex/RemoteServerDir"), "a file, not a folder");
    UseFakeRClone("exit 0\n");
    EXPECT_EQ(Run(QString(), Source(), Remote()), SincroScriptNotCreated);
    ASSERT_EQ(Messages.size(), 2);
    EXPECT_TRUE(Messages.at(0).startsWith(QStringLiteral("Il file batch \"") + ScriptFolder() +
                                          QStringLiteral("CloudSincro_")));
    EXPECT_TRUE(Messages.at(0).endsWith(QStringLiteral("_.sh\" non è stato creato.")));
    EXPECT_EQ(Messages.at(1), QStringLiteral("Errore -15 durante ShellExecute()."));
}

TEST_F(SincronizzaDirRCloneTest, ScriptsAreWrittenOnlyWhereNoOtherUserCanReachThem)
{
    UseFakeRClone("exit 0\n");
    ASSERT_EQ(Run(QString(), Source(), Remote()), 0);
    // Owner-only access to the folder, so no other user can put or change a script in it.
    EXPECT_EQ(QFile::permissions(ScriptFolder()), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadUser |
                                                      QFile::WriteUser | QFile::ExeUser);

    // Another user's folder, with a script of theirs where this run's would go.
    const QString marker = Folder.FilePath(QStringLiteral("planted-ran"));
    // A script planted at exactly the path this run would use: same fixed time stamp, same process
    // id.
    Folder.WriteFile(QStringLiteral("tmp/Palvorex/RemoteServerDir/CloudSincro_20240305_140709_") +
                         QString::number(QCoreApplication::applicationPid()) +
                         QStringLiteral("_.sh"),
                     "touch '" + QFile::encodeName(marker) + "'\n");
    const QByteArray palvorex = QFile::encodeName(Temp + QStringLiteral("Palvorex"));
    // 65534 is the conventional uid and gid of nobody; giving a folder away needs root, so without
    // it the test skips.
    if (::chown(palvorex.constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "no right to give a folder to another user";
    // The run refuses a folder it does not own instead of running the script it finds there.
    EXPECT_EQ(Run(QString(), Source(), Remote()), SincroScriptNotCreated);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(SincronizzaDirRCloneTest, ResultFilesOlderThanHalfADayAreRemovedByTheNextRun)
{
    const QString old =
        Folder.WriteFile(QStringLiteral("tmp/Palvorex/RemoteServerDir/old_log.log"), "o");
    const QString recent =
        Folder.WriteFile(QStringLiteral("tmp/Palvorex/RemoteServerDir/recent_log.log"), "r");
    // Now() counts days, so 0.6 is about 14.4 hours and 0.4 about 9.6 hours, on either side of the
    // half-day limit.
    ASSERT_TRUE(PlatformSetFileLastWriteTime(old, Now() - 0.6));
    ASSERT_TRUE(PlatformSetFileLastWriteTime(recent, Now() - 0.4));
    UseFakeRClone("exit 0\n");
    ASSERT_EQ(Run(QString(), Source(), Remote()), 0);
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(recent));
}

TEST_F(SincronizzaDirRCloneTest, ListingFailuresOfTheVerification)
{
    // Every call except lsf succeeds, so only the verification's listing step can fail.
    const QString copyOk = QStringLiteral("[ \"$1\" = lsf ] || exit 0\n");
    const struct
    {
        QByteArray Lsf;
        int Result;
        const char* Message;
    } cases[] = {
        {"echo 'error: remote gone, sorry'\nexit 7\n", 7, "Errore 7 durante ShellExecute."},
        {"rm -f \"$TEMP\"/Palvorex/KvrLauncher/*_rclone.txt\n", SincroListingMissing,
         "Il risultato del comando per la copia da cloud \""},
        {"echo '2024-03-05 1x:00:00;a.txt'\n", SincroListingBadTime,
         "Riga di log con orario non valido: 2024-03-05 1x:00:00;a.txt"},
    };
    for (const auto& c : cases) {
        UseFakeRClone(copyOk.toUtf8() + c.Lsf);
        EXPECT_EQ(Run(QString(), Source(), Remote(), true), c.Result) << c.Lsf.constData();
        ASSERT_FALSE(Messages.isEmpty()) << c.Lsf.constData();
        EXPECT_TRUE(Messages.first().startsWith(QString::fromUtf8(c.Message)))
            << Messages.first().toStdString();
    }
    // Only the last case's count is checked here: a bad time in the listing gives exactly one
    // message.
    EXPECT_EQ(Messages.size(), 1);
}

TEST_F(SincronizzaDirRCloneTest, ListingScriptThatCannotBeWrittenIsReported)
{
    // A plain file where the listing folder goes stops the verification's listing script from
    // being written, after the synchronisation itself has succeeded.
    Folder.WriteFile(QStringLiteral("tmp/Palvorex/KvrLauncher"), "a file, not a folder");
    UseFakeRClone("exit 0\n");
    EXPECT_EQ(Run(QString(), Source(), Remote(), true), SincroListingScriptNotCreated);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages.first().startsWith(
        QStringLiteral("Il comando per la copia da cloud \"") + Temp +
        QStringLiteral("Palvorex/KvrLauncher/RClone20240305_140709_batch_rclone.sh\"")));
}

} // namespace
