// The all-or-nothing installation, its recovery after an interruption, and the leftovers of
// interrupted copies.
#include "update/JournaledInstall.h"
#include "update/InstallRecovery.h"
#include "update/StagedInstall.h"

#include "platform/DurableFile.h"
#include "platform/FileTimes.h"
#include "support/ScopedMount.h"
#include "support/TestEnvironment.h"
#include "update/WorkflowFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace {

// Server files get January and staged files February, so the time in a tree line shows which side
// a file came from.
const TDateTime January = EncodeDateTime(2024, 1, 10, 9, 0, 0);
const TDateTime February = EncodeDateTime(2024, 2, 20, 16, 30, 0);

// Every file below root, hidden ones included: path, size, time, mode and digest.
QStringList Tree(const QString& root)
{
    QStringList entries;
    // Hidden and System are included so the journal and the dot-named temporaries of interrupted
    // copies show up in the tree as well.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened still gets a line, with the marker bytes standing in for
        // its size and digest, so the comparison fails instead of skipping it.
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>";
        // Zeroed first, so a failed stat gives a time and mode of 0 rather than garbage.
        struct stat info = {};
        ::stat(QFile::encodeName(path).constData(), &info);
        // One line per file: relative path, byte count, modification time in whole seconds,
        // permission bits in octal (0755 gives "755") and the MD5 in hex, all separated by spaces.
        entries << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(QDir(root).relativeFilePath(path))
                       .arg(bytes.size())
                       .arg(qint64(info.st_mtim.tv_sec))
                       .arg(info.st_mode & 07777, 0, 8)
                       .arg(QString::fromLatin1(
                           QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
    }
    // Sorting makes two trees comparable whatever order the iterator walks them in.
    entries.sort();
    return entries;
}

// The lines of a tree as one text, so a failure shows which differ.
std::string Text(const QStringList& lines)
{
    // With one line per file, gtest's string diff points at the file that differs.
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Keeps the tree lines whose file name starts with a dot: for "sub/.a.dll.copia-Ab12Cd 5 …" the
// text before the first space is the path, and its last component ".a.dll.copia-Ab12Cd" matches.
QStringList Hidden(const QString& root)
{
    QStringList hidden;
    for (const QString& entry : Tree(root)) {
        if (entry.section(QLatin1Char(' '), 0, 0)
                .section(QLatin1Char('/'), -1)
                .startsWith(QLatin1Char('.')))
            hidden << entry;
    }
    return hidden;
}

class JournaledInstallTest : public ::testing::Test
{
protected:
    // ServerDir keeps its trailing '/', because the helpers and tests append relative paths to it
    // directly; Staged is created only when a file is staged into it.
    JournaledInstallTest()
    {
        Staged = Folder.FilePath(QStringLiteral("staged"));
        ServerDir = Folder.FilePath(QStringLiteral("prog")) + QLatin1Char('/');
        QDir().mkpath(ServerDir);
    }

    // mode is applied with chmod, so it is not filtered by the umask the way a freshly created
    // file's mode is.
    void StagedFile(const QString& relative, const QByteArray& bytes, int mode = 0644)
    {
        const QString path = Staged + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        // The time is set after close, so the write's flush cannot overwrite it.
        PlatformSetFileLastWriteTime(path, February);
        ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
    }

    // Folder.WriteFile writes under "prog/", which is ServerDir, and returns the path whose time
    // is then set.
    void ServerFile(const QString& relative, const QByteArray& bytes)
    {
        PlatformSetFileLastWriteTime(Folder.WriteFile(QStringLiteral("prog/") + relative, bytes),
                                     January);
    }

    // The usual pair: a file replaced and a new one in a new folder.
    void StageTheUpdate()
    {
        // resta.txt exists only on the server and must come through an install unchanged.
        ServerFile(QStringLiteral("a.dll"), "a vecchio");
        ServerFile(QStringLiteral("resta.txt"), "non pubblicato");
        // Mode 0755 differs from the 0644 default, so the tree comparison also checks that the
        // mode is carried over.
        StagedFile(QStringLiteral("a.dll"), "a nuovo", 0755);
        // 70000 bytes in a folder the server does not yet have, so the install must create nuova.
        StagedFile(QStringLiteral("nuova/b.dat"), QByteArray(70000, 'b'));
    }

    // Phase 1 and the journal of an install, as an install killed before its renames leaves
    // them, with the first renamed renames done.
    QList<TJournalEntry> InterruptedInstall(int renamed)
    {
        // Builds the first phase by hand: each staged file is copied to a temporary beside its
        // target, then its size and MD5 are taken from that copy.
        QList<TJournalEntry> entries;
        for (const TFileToInstall& file : FilesToInstallBelow(Staged)) {
            const QString& relative = file.Relative;
            QDir().mkpath(QFileInfo(ServerDir + relative).path());
            const TTemporaryCopy copy =
                PlatformCopyToTemporary(Staged + QLatin1Char('/') + relative, ServerDir + relative);
            qint64 size = 0;
            const QByteArray digest = FileMd5Hex(copy.Path, size);
            // The temporary is stored relative to ServerDir by stripping the prefix, which relies
            // on the copy's path starting with ServerDir.
            entries << TJournalEntry{copy.Path.mid(ServerDir.size()), relative, size, digest};
        }
        QString error;
        EXPECT_TRUE(WriteInstallJournal(InstallJournalPath(ServerDir), entries, error));
        // Renames follow the journal's order, so renamed = 1 leaves the first entry in place and
        // the rest still as temporaries.
        for (int n = 0; n < renamed; ++n) {
            EXPECT_EQ(
                std::rename(QFile::encodeName(ServerDir + entries.at(n).Temporary).constData(),
                            QFile::encodeName(ServerDir + entries.at(n).Target).constData()),
                0);
        }
        return entries;
    }

    TTestFolder Folder;
    // Kept for the whole test, like Screen, whose Shown and Logged lists the tests read.
    TTraceCapture Trace;
    QString Staged;
    QString ServerDir;
    TRecordingScreen Screen;
};

// A staging folder on ServerDir's file system gives up its files to it; elsewhere they are
// copied. Either way ServerDir ends with the same bytes, times and modes.
TEST_F(JournaledInstallTest, InstallsEveryFileWithItsTimeAndModeAndLeavesNothingElse)
{
    // The same checks run with the staging folder beside ServerDir and on a separate tmpfs.
    for (const bool stagedElsewhere : {false, true}) {
        SCOPED_TRACE(stagedElsewhere ? "staged on another file system" : "staged beside");
        std::optional<TScopedMount> otherDisk;
        if (stagedElsewhere) {
            otherDisk.emplace(QStringLiteral("size=1m"));
            // GTEST_SKIP ends the test, but the checks of the first pass have already run.
            if (!otherDisk->Mounted())
                GTEST_SKIP() << "needs the right to mount a tmpfs";
            Staged = otherDisk->Path();
        }
        // ServerDir is rebuilt so the second pass does not start from the first pass's result.
        QDir(ServerDir).removeRecursively();
        QDir().mkpath(ServerDir);
        StageTheUpdate();
        // Taken before the install, because a staging folder on the same file system is emptied by
        // it.
        const QStringList staged = Tree(Staged);

        TJournaledInstall install(Staged, FilesToInstallBelow(Staged), ServerDir);
        ASSERT_TRUE(install.Install()) << install.Error().toStdString();

        // Expected is the staged tree plus the server's own resta.txt line; the trailing space in
        // the filter ties the match to the end of that path.
        QStringList expected = staged;
        expected << Tree(ServerDir).filter(QStringLiteral("resta.txt "));
        expected.sort();
        // Equal lines mean equal bytes, February times and modes for every installed file, and no
        // extra file such as a temporary.
        EXPECT_EQ(Text(Tree(ServerDir)), Text(expected));
        EXPECT_EQ(install.Installed(),
                  (QStringList{QStringLiteral("a.dll"), QStringLiteral("nuova/b.dat")}));
        EXPECT_FALSE(QFile::exists(InstallJournalPath(ServerDir)));
        // Beside ServerDir the staged files are moved, so staging ends empty; elsewhere they are
        // copied and stay.
        EXPECT_EQ(Tree(Staged).isEmpty(), !stagedElsewhere);
    }
}

TEST_F(JournaledInstallTest, AFullDiskInTheFirstPhaseLeavesServerDirAsItWasAndSaysWhere)
{
    // 256 KiB cannot hold the 400 KiB file, so copying it runs out of space.
    TScopedMount disk(QStringLiteral("size=256k"));
    if (!disk.Mounted())
        GTEST_SKIP() << "needs the right to mount a tmpfs";
    // ServerDir is the small mount itself, so the install writes there.
    ServerDir = disk.Path() + QLatin1Char('/');
    Folder.WriteFile(QStringLiteral("staged/a.dll"), "a nuovo");
    Folder.WriteFile(QStringLiteral("staged/nuova/grande.bin"), QByteArray(400 * 1024, 'g'));
    // Written through QFile because ServerFile writes under Folder's prog folder, not on the
    // mount.
    QFile old(ServerDir + QStringLiteral("a.dll"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("a vecchio");
    old.close();
    const QStringList before = Tree(ServerDir);

    const TStagingFolders staging{QString(), Staged};
    TStagedInstall install(staging, ServerDir, Screen);
    // The second name uses a backslash as the list of fetched files does, while the expected error
    // below shows it with '/'.
    EXPECT_FALSE(install.InstallStagedFiles(
        FetchedFiles(staging, {QStringLiteral("a.dll"), QStringLiteral("nuova\\grande.bin")})));

    // a.dll fits but stays the old one, and the new folder is removed again: a failure in the
    // first phase leaves no partial install.
    EXPECT_EQ(Text(Tree(ServerDir)), Text(before));
    EXPECT_FALSE(QFileInfo::exists(ServerDir + QStringLiteral("nuova")));
    EXPECT_FALSE(QFile::exists(InstallJournalPath(ServerDir)));
    // The reason combines the target's path, the failing step and the system's text for ENOSPC.
    const QString cause = ServerDir + QStringLiteral("nuova/grande.bin: scrittura: ") +
                          QString::fromLocal8Bit(strerror(ENOSPC));
    // Both messages must appear on screen and in the log.
    for (const QStringList* lines : {&Screen.Shown, &Screen.Logged}) {
        EXPECT_TRUE(
            lines->contains(QStringLiteral("Errore durante la copia dell'aggiornamento su \"") +
                            ServerDir + QLatin1Char('"')));
        EXPECT_TRUE(lines->contains(QStringLiteral("Installazione non riuscita: ") + cause))
            << lines->join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(JournaledInstallTest, ATargetThatIsAFolderFailsBeforeAnyRename)
{
    StageTheUpdate();
    // The staged file has the name of a folder that already exists on the server.
    StagedFile(QStringLiteral("cartella"), "file");
    QDir().mkpath(ServerDir + QStringLiteral("cartella"));
    const QStringList before = Tree(ServerDir);

    TJournaledInstall install(Staged, FilesToInstallBelow(Staged), ServerDir);
    EXPECT_FALSE(install.Install());

    EXPECT_EQ(install.Error(), ServerDir + QStringLiteral("cartella: è una cartella"));
    // a.dll is still the old one, so the check comes before any file is replaced.
    EXPECT_EQ(Text(Tree(ServerDir)), Text(before));
    EXPECT_FALSE(QFileInfo::exists(ServerDir + QStringLiteral("nuova")));
}

TEST_F(JournaledInstallTest, AStagedFileChangedSinceItsChecksFailsBeforeAnyRename)
{
    StageTheUpdate();
    // The list is taken before the change, as a check done earlier would leave it.
    const QList<TFileToInstall> checked = FilesToInstallBelow(Staged);
    // Same size, other bytes: only the bytes themselves tell.
    StagedFile(QStringLiteral("nuova/b.dat"), QByteArray(69999, 'b') + 'c');
    const QStringList before = Tree(ServerDir);

    TJournaledInstall install(Staged, checked, ServerDir);
    EXPECT_FALSE(install.Install());

    EXPECT_EQ(install.Error(),
              ServerDir +
                  QStringLiteral("nuova/b.dat: il file preparato è cambiato dopo il controllo"));
    EXPECT_EQ(Text(Tree(ServerDir)), Text(before));
    EXPECT_FALSE(QFileInfo::exists(ServerDir + QStringLiteral("nuova")));
    // No journal is left behind, since none of the renames it would describe ever ran.
    EXPECT_FALSE(QFile::exists(InstallJournalPath(ServerDir)));
}

// The damage done to an interrupted install before recovery runs.
enum class TDamage
{
    None,
    TemporaryMissing,
    TemporaryChanged,
    JournalTorn,
};

TEST_F(JournaledInstallTest, RecoveryFinishesAWholeJournalAndRefusesADamagedOne)
{
    const struct
    {
        const char* Case;
        // Counts in journal order: with 1, a.dll is already in place and only b.dat waits as a
        // temporary.
        int Renamed; // before the interruption
        TDamage Damage;
        bool Recovered;
        // A fragment of the last message shown, for example "1 file installati, 1 lo erano già."
        // when one of the two was already renamed.
        const char* Told;
    } cases[] = {
        {"killed before any rename", 0, TDamage::None, true, "2 file installati, 0 lo erano già."},
        {"killed between renames", 1, TDamage::None, true, "1 file installati, 1 lo erano già."},
        {"killed before the journal was removed", 2, TDamage::None, true,
         "0 file installati, 2 lo erano già."},
        {"a temporary gone", 0, TDamage::TemporaryMissing, false, "/.b.dat.copia-"},
        {"a temporary changed", 1, TDamage::TemporaryChanged, false, "/.b.dat.copia-"},
        {"a torn journal", 0, TDamage::JournalTorn, false, "prog.journal\" manca o è"},
    };
    // Staged once for all cases: InterruptedInstall copies from staging, so the staged files stay
    // for the next case.
    StageTheUpdate();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        QDir(ServerDir).removeRecursively();
        QDir().mkpath(ServerDir);
        ServerFile(QStringLiteral("a.dll"), "a vecchio");
        ServerFile(QStringLiteral("resta.txt"), "non pubblicato");
        // Each case starts from the old server files and a fresh interrupted install.
        const QList<TJournalEntry> entries = InterruptedInstall(c.Renamed);
        const QString journal = InstallJournalPath(ServerDir);
        // The last entry's temporary is the one damaged; with one rename done, it has not been
        // renamed yet, so it still exists to be changed.
        if (c.Damage == TDamage::TemporaryMissing)
            QFile::remove(ServerDir + entries.last().Temporary);
        if (c.Damage == TDamage::TemporaryChanged)
            Folder.WriteFile(QStringLiteral("prog/") + entries.last().Temporary, "altro");
        if (c.Damage == TDamage::JournalTorn)
            QFile::resize(journal, QFileInfo(journal).size() - 5);
        // Taken after the damage, so a refused recovery must leave exactly this.
        const QStringList before = Tree(ServerDir);
        // Cleared so Shown and Logged hold only what this recovery tells.
        Screen = TRecordingScreen();

        const bool recovered = TInstallRecovery(ServerDir, Screen).Recover();

        EXPECT_EQ(recovered, c.Recovered);
        ASSERT_FALSE(Screen.Shown.isEmpty());
        EXPECT_TRUE(Screen.Shown.last().contains(QString::fromUtf8(c.Told)))
            << Screen.Shown.last().toStdString();
        EXPECT_EQ(Screen.Logged.last(), Screen.Shown.last());
        if (c.Recovered) {
            QStringList expected = Tree(Staged);
            expected << Tree(ServerDir).filter(QStringLiteral("resta.txt "));
            expected.sort();
            EXPECT_EQ(Text(Tree(ServerDir)), Text(expected));
            EXPECT_FALSE(QFile::exists(journal));
            // Each file it renamed is in the log.
            EXPECT_EQ(Screen.Logged.size() - 1, 2 - c.Renamed);
        } else {
            // Nothing touched: whoever restores the backup finds it as the interruption left it.
            EXPECT_EQ(Text(Tree(ServerDir)), Text(before));
            // The journal stays, so the next recovery finds the same damage.
            EXPECT_TRUE(QFile::exists(journal));
            // The message names the damaged file and tells the user to restore ServerDir from the
            // backup folder "prog.old-1" beside it.
            EXPECT_TRUE(Screen.Shown.last().contains(
                QStringLiteral(" manca o è danneggiato. Ripristinare \"") + ServerDir +
                QStringLiteral("\" dalla copia \"") +
                Folder.FilePath(QStringLiteral("prog.old-1"))));
            // And it stays refused until someone acts.
            EXPECT_FALSE(TInstallRecovery(ServerDir, Screen).Recover());
        }
    }
}

TEST_F(JournaledInstallTest, RecoveryRemovesCopyLeftoversHereAndInTheNewestBackupAndTellsThem)
{
    ServerFile(QStringLiteral("a.dll"), "a");
    // A leftover follows the pattern of a dot, the target's name, ".copia-" and a suffix, here in
    // a subfolder.
    ServerFile(QStringLiteral("sub/.a.dll.copia-Ab12Cd"), "mezzo");
    // A leftover in the backup folder prog.old-1 beside ServerDir is swept as well.
    const QString backupLeftover =
        Folder.WriteFile(QStringLiteral("prog.old-1/.b.dll.copia-000000"), "mezzo");

    // There is no journal, so recovery only removes leftovers and still succeeds.
    EXPECT_TRUE(TInstallRecovery(ServerDir, Screen).Recover());

    EXPECT_TRUE(Hidden(ServerDir).isEmpty());
    EXPECT_FALSE(QFile::exists(backupLeftover));
    // Ordinary files are left alone; only the copy leftovers go.
    EXPECT_TRUE(QFile::exists(ServerDir + QStringLiteral("a.dll")));
    const QStringList told = {
        QStringLiteral("Eliminato il file temporaneo di una copia interrotta: \"") + ServerDir +
            QStringLiteral("sub/.a.dll.copia-Ab12Cd\"."),
        QStringLiteral("Eliminato il file temporaneo di una copia interrotta: \"") +
            backupLeftover + QStringLiteral("\".")};
    // One line per leftover, ServerDir's first and then the backup's, the same on screen and in
    // the log.
    EXPECT_EQ(Screen.Shown, told);
    EXPECT_EQ(Screen.Logged, told);
}

TEST_F(JournaledInstallTest, TheJournalKeepsNamesWithAnyCharacter)
{
    // Names with spaces, a percent sequence, a newline and a non-ASCII letter, plus a size of 0,
    // must come back from the journal unchanged.
    const QList<TJournalEntry> entries = {
        {QStringLiteral("sub dir/.a b.copia-123456"), QStringLiteral("sub dir/a b"), 3,
         QByteArray(32, 'A')},
        {QStringLiteral(".ä%20\n.copia-abcdef"), QStringLiteral("ä%20\n"), 0, QByteArray(32, 'F')},
    };
    QString error;
    ASSERT_TRUE(WriteInstallJournal(InstallJournalPath(ServerDir), entries, error));
    // Set to false first, so true after the read shows the reader reported the journal as whole.
    bool whole = false;
    const auto read = ReadInstallJournal(InstallJournalPath(ServerDir), whole);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(whole);
    ASSERT_EQ(read->size(), 2);
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(read->at(n).Temporary, entries.at(n).Temporary);
        EXPECT_EQ(read->at(n).Target, entries.at(n).Target);
        EXPECT_EQ(read->at(n).Size, entries.at(n).Size);
        EXPECT_EQ(read->at(n).Md5Hex, entries.at(n).Md5Hex);
    }
}

} // namespace
