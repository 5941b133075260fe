/*
 * Drives AggiornaElencoFileDisponibili over a real folder. The fixture builds a server folder
 * holding files with known times, and each test runs either a full rebuild or a single-name
 * update. The bytes of ElencoFileDisponibili.txt are then compared with the expected lines passed
 * through ElencoFileBytes. Configuration is written before the call that must see it, and a fake
 * rclone leaves a marker file that shows whether the remote copy ran.
 */
#include "remote/ElencoFileDisponibili.h"
#include "remote/RemoteTestFixture.h"

#include "platform/FileTimes.h"
#include "platform/SystemInfo.h"
#include "support/ScopedMount.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class ElencoFileDisponibiliTest : public TRemoteTest
{
protected:
    // Only a.exe and sub/b.dll are expected in the list, which is why the count is 2. The other
    // three are a hidden file, a file in a hidden folder, and a file with the list's own name.
    ElencoFileDisponibiliTest() : Server(MakeFolder(QStringLiteral("srv")))
    {
        Put(QStringLiteral("a.exe"), EncodeDateTime(2024, 3, 1, 9, 0, 0));
        Put(QStringLiteral("sub/b.dll"), EncodeDateTime(2024, 2, 29, 23, 59, 59));
        Put(QStringLiteral("sub/ElencoFileDisponibili.txt"), Now());
        Put(QStringLiteral(".hidden"), Now());
        Put(QStringLiteral(".hid/c.dll"), Now());
    }

    // Writes a one-byte file and sets its modification time, which the list prints to the second;
    // a failed time change is recorded as a fatal failure.
    void Put(const QString& relative, TDateTime modified) const
    {
        const QString path = Folder.WriteFile(QStringLiteral("srv/") + relative, "x");
        ASSERT_TRUE(PlatformSetFileLastWriteTime(path, modified));
    }

    QString ListFile() const { return Server + QStringLiteral("ElencoFileDisponibili.txt"); }
    QByteArray ListBytes() const { return ReadBytes(ListFile()); }
    // Builds the expected header: kind is "Creato" after a rebuild or "Modificato" after a single
    // update, count follows n.file=, and the time stamp is fixed text.
    QString Comment(const char* kind, int count) const
    {
        return QStringLiteral("; ") + QLatin1String(kind) + QStringLiteral(" da covastro ") +
               GetMachineName() + QStringLiteral(" il 05/03/2024 14:07:09  n.file=") +
               QString::number(count);
    }
    QString A() const { return QStringLiteral("a.exe\t2024-03-01 09:00:00"); }
    QString B() const { return QStringLiteral("sub\\b.dll\t2024-02-29 23:59:59"); }

    QString Server;
};

TEST_F(ElencoFileDisponibiliTest, FullRebuildListsVisibleFilesInSearchOrder)
{
    Put(QStringLiteral("ElencoFileDisponibili.txt"), Now()); // the old list is replaced
    ASSERT_TRUE(AggiornaElencoFileDisponibili(Server));
    EXPECT_EQ(ListBytes(), ElencoFileBytes({Comment("Creato", 2), A(), B()}));
}

TEST_F(ElencoFileDisponibiliTest, NamesAreWrittenInTheAnsiCodePageUnlessTheFormatCannotCarryThem)
{
    Put(QStringLiteral(u"sub/caffè.txt"), EncodeDateTime(2024, 3, 2, 10, 0, 0));
    Put(QStringLiteral("line\nbreak.txt"), Now());
    Put(QStringLiteral("tab\tname.txt"), Now());
    // caffè is kept, and its accented letter becomes a single byte. Names holding a line break or
    // a tab are left out of both the list and its count, so 3 means a.exe, sub/b.dll and caffè.
    ASSERT_TRUE(AggiornaElencoFileDisponibili(Server));
    const QByteArray bytes = ListBytes();
    EXPECT_TRUE(bytes.contains("sub\\caff\xE8.txt\t2024-03-02 10:00:00\r\n"));
    EXPECT_TRUE(bytes.contains("n.file=3\r\n"));
    EXPECT_FALSE(bytes.contains("break"));
    EXPECT_FALSE(bytes.contains("name.txt"));
}

TEST_F(ElencoFileDisponibiliTest, EmptyFolderMeansTheConfiguredServerDir)
{
    WriteConfiguration(ProgramFolder(), {QStringLiteral("KVRLauncher_ServerDir=") + Server});
    // An empty folder makes the function use KVRLauncher_ServerDir from the program folder's
    // configuration, so the list still lands in Server.
    ASSERT_TRUE(AggiornaElencoFileDisponibili(QString()));
    EXPECT_EQ(ListBytes(), ElencoFileBytes({Comment("Creato", 2), A(), B()}));
}

TEST_F(ElencoFileDisponibiliTest, NoFolderToWriteGivesFalseAndNoFile)
{
    EXPECT_FALSE(AggiornaElencoFileDisponibili(QString())); // ServerDir not configured
    EXPECT_FALSE(AggiornaElencoFileDisponibili(Folder.FilePath(QStringLiteral("missing/"))));
    EXPECT_FALSE(QFile::exists(ListFile()));

    // A read-only mount shows that a failed write also gives false and leaves no file. Without the
    // right to mount, only this part is skipped and the earlier checks still count.
    const TScopedMount readOnly(QStringLiteral("ro"));
    if (!readOnly.Mounted())
        GTEST_SKIP() << "no right to mount a read-only folder";
    EXPECT_FALSE(AggiornaElencoFileDisponibili(readOnly.Path() + QLatin1Char('/')));
    EXPECT_FALSE(QFile::exists(readOnly.Path() + QStringLiteral("/ElencoFileDisponibili.txt")));
}

TEST_F(ElencoFileDisponibiliTest, SingleFileUpdates)
{
    const QString newB = QStringLiteral("sub\\b.dll\t2024-03-04 08:30:00");
    const QString added = QStringLiteral("new.txt\t2024-03-04 08:30:00");
    const struct
    {
        const char* Name;
        bool Written;
        const char* Trace;
        QStringList Lines;
    } cases[] = {
        {"a.exe",
         false,
         "Trovato \"a.exe\" in posizione 1. E' identico. Non cambio niente.",
         {Comment("Creato", 2), A(), B()}},
        // A name given with "/" is listed with backslashes.
        {"sub/b.dll",
         true,
         "Trovato \"sub/b.dll\" in posizione 2. Lo sostituisco.",
         {Comment("Modificato", 3), Comment("Creato", 2), A(), newB}},
        {"new.txt",
         true,
         "Non presente \"new.txt\". Lo aggiungo.",
         {Comment("Modificato", 4), Comment("Creato", 2), A(), B(), added}},
    };
    // Each case starts from a fresh full list with a.exe and the old b.dll. Only after that are
    // b.dll rewritten and new.txt created with a later time, so the update sees a change for those
    // two but not for a.exe.
    for (const auto& c : cases) {
        ASSERT_TRUE(AggiornaElencoFileDisponibili(Server));
        Put(QStringLiteral("sub/b.dll"), EncodeDateTime(2024, 3, 4, 8, 30, 0));
        Put(QStringLiteral("new.txt"), EncodeDateTime(2024, 3, 4, 8, 30, 0));
        const TTraceCapture trace;
        // The result is true only when the list is written, and the traced position counts the
        // header as 0. A change puts a Modificato header above the old one, with n.file counting
        // every line below it, old header included: 3 after a replace, 4 after an add.
        EXPECT_EQ(AggiornaElencoFileDisponibili(Server, QLatin1String(c.Name)), c.Written)
            << c.Name;
        EXPECT_TRUE(trace.Contains(QString::fromUtf8(c.Trace))) << c.Name;
        EXPECT_EQ(ListBytes(), ElencoFileBytes(c.Lines)) << c.Name;
        // Back to the state of the fixture for the next case.
        QFile::remove(Server + QStringLiteral("new.txt"));
        Put(QStringLiteral("sub/b.dll"), EncodeDateTime(2024, 2, 29, 23, 59, 59));
    }
}

TEST_F(ElencoFileDisponibiliTest, SingleFileUpdateNeedsTheFileAndTheList)
{
    ASSERT_TRUE(AggiornaElencoFileDisponibili(Server));
    const QByteArray before = ListBytes();
    // An unknown file gives false, and the trace names its full path. The list stays byte for byte
    // as it was.
    EXPECT_FALSE(AggiornaElencoFileDisponibili(Server, QStringLiteral("nothere.txt")));
    EXPECT_TRUE(Trace.Contains(QStringLiteral("*** Il file indicato non esiste \"") + Server +
                               QStringLiteral("nothere.txt\"")));
    EXPECT_EQ(ListBytes(), before);

    // With the list gone, a single update does not create a new one: it fails and traces the
    // missing list path.
    QFile::remove(ListFile());
    EXPECT_FALSE(AggiornaElencoFileDisponibili(Server, QStringLiteral("a.exe")));
    EXPECT_TRUE(Trace.Contains(QStringLiteral("*** Il file indicato non esiste \"") + ListFile() +
                               QLatin1Char('"')));
    EXPECT_FALSE(QFile::exists(ListFile()));
}

TEST_F(ElencoFileDisponibiliTest, CopiesToTheConfiguredRemoteAfterWriting)
{
    const QString mirror = Folder.FilePath(QStringLiteral("mirror"));
    WriteConfiguration(ProgramFolder(),
                       {QStringLiteral("RemoteServerDir=:local:") + mirror,
                        QStringLiteral("RemoteServerDir_Parameters=") + RCloneConfigParameter()});
    // With a :local: remote, the whole server folder is copied after writing, so the mirror gets
    // the same list and the file in sub.
    ASSERT_TRUE(AggiornaElencoFileDisponibili(Server));
    EXPECT_EQ(ReadBytes(mirror + QStringLiteral("/ElencoFileDisponibili.txt")), ListBytes());
    EXPECT_TRUE(QFile::exists(mirror + QStringLiteral("/sub/b.dll")));
}

TEST_F(ElencoFileDisponibiliTest, RemoteCopyFailureIsOnlyTraced)
{
    UseFakeRClone("touch \"$0.ran\"\nexit 3\n");
    ASSERT_TRUE(AggiornaElencoFileDisponibili(Server)); // RemoteServerDir not configured
    EXPECT_FALSE(QFile::exists(Folder.FilePath(QStringLiteral("fakebin/rclone.ran"))));

    // Clears the cached parameters so that the newly written RemoteServerDir is read.
    ResetParameterCacheForTesting();
    WriteConfiguration(ProgramFolder(), {QStringLiteral("RemoteServerDir=gdrive:Bin")});
    // The fake exits with 3, yet the call still returns true; the failure shows only in the trace.
    EXPECT_TRUE(AggiornaElencoFileDisponibili(Server));
    EXPECT_TRUE(QFile::exists(Folder.FilePath(QStringLiteral("fakebin/rclone.ran"))));
    EXPECT_TRUE(Trace.Contains(
        QStringLiteral("AggiornaElencoFileDisponibili: Errore 3 durante ShellExecute().")));
}

TEST_F(ElencoFileDisponibiliTest, FailedSaveGivesFalseButTheRemoteCopyIsStillAttempted)
{
    // A folder in place of the list file makes the save fail. The call returns false, but the
    // remote copy is still started.
    QDir().mkpath(ListFile()); // a folder where the list file should go
    UseFakeRClone("touch \"$0.ran\"\n");
    WriteConfiguration(ProgramFolder(), {QStringLiteral("RemoteServerDir=gdrive:Bin")});
    EXPECT_FALSE(AggiornaElencoFileDisponibili(Server));
    EXPECT_TRUE(QFile::exists(Folder.FilePath(QStringLiteral("fakebin/rclone.ran"))));
}

} // namespace
