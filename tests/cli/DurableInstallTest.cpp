// The system calls of a real run, recorded by a preloaded shim: every installed file's data is
// synced before its rename, the journal before the first rename, each folder after its renames.
#include "update/InstallJournal.h"
#include "update/WorkflowFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {

constexpr int ChildTimeoutMs = 120000;

class DurableInstallTest : public TWorkflowTest
{
protected:
    void SetUp() override
    {
        const TDateTime january = EncodeDateTime(2024, 1, 10, 9, 0, 0);
        const TDateTime february = EncodeDateTime(2024, 2, 20, 16, 30, 0);
        VendorFile(QStringLiteral("a.dll"), "a nuovo", february);
        VendorFile(QStringLiteral("sub/b.exe"), "b nuovo", february);
        VendorFile(QStringLiteral("nuova/c.dat"), "c", february);
        InstalledFile(QStringLiteral("a.dll"), "a vecchio", january);
        InstalledFile(QStringLiteral("sub/b.exe"), "b vecchio", january);
        Publish();
        MakeBackupOfToday();
        ASSERT_TRUE(QFile::copy(QStringLiteral(COVASTRO_UPDATE_PROGRAM), Program()));
    }

    QString Program() const { return ProgramFolder() + QStringLiteral("covastro-update"); }

    // The recorded calls of one command.
    QStringList Calls(const QStringList& arguments)
    {
        const QString log = Folder.FilePath(QStringLiteral("calls.log"));
        QFile::remove(log);
        QProcess child;
        QProcessEnvironment environment = EnvironmentWithOwnTemporaryFolder();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(COVASTRO_SYNC_SHIM));
        // In the sanitizer build the shim comes before the sanitizer's runtime, which that
        // runtime refuses unless told the order is intended.
        const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':')) +
                               QStringLiteral("verify_asan_link_order=0"));
        environment.insert(QStringLiteral("COVASTRO_SYNC_LOG"), log);
        child.setProcessEnvironment(environment);
        child.start(Program(), arguments);
        EXPECT_TRUE(child.waitForFinished(ChildTimeoutMs));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        QFile file(log);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static qsizetype IndexOf(const QStringList& calls, const QString& call, qsizetype from = 0)
    {
        for (qsizetype n = from; n < calls.size(); ++n) {
            if (calls.at(n) == call || calls.at(n).startsWith(call + QStringLiteral(" (")))
                return n;
        }
        return -1;
    }

    // The renames of copy temporaries into the folder: (line, from, to).
    static QList<std::tuple<qsizetype, QString, QString>> RenamesOfCopies(const QStringList& calls,
                                                                          const QString& folder)
    {
        static const QRegularExpression rename(
            QStringLiteral("^rename (.*/\\.[^/]+\\.copia-[A-Za-z0-9]{6}) -> (.*)$"));
        QList<std::tuple<qsizetype, QString, QString>> renames;
        for (qsizetype n = 0; n < calls.size(); ++n) {
            const QRegularExpressionMatch match = rename.match(calls.at(n));
            if (match.hasMatch() && match.captured(2).startsWith(folder))
                renames.append({n, match.captured(1), match.captured(2)});
        }
        return renames;
    }
};

TEST_F(DurableInstallTest, EachFileIsSyncedBeforeItsRenameAndEachFolderAfter)
{
    const QStringList calls = Calls({QStringLiteral("run")});
    SCOPED_TRACE(calls.join(QLatin1Char('\n')).toStdString());
    const auto renames = RenamesOfCopies(calls, ServerDir);
    ASSERT_EQ(renames.size(), 3);
    const QString journal = InstallJournalPath(ServerDir);
    const qsizetype firstRename = std::get<0>(renames.first());
    const qsizetype lastRename = std::get<0>(renames.last());
    // The journal is in place, and its folder synced, before the first rename.
    const qsizetype journalInPlace =
        std::max(IndexOf(calls, QStringLiteral("rename ")), qsizetype(0));
    qsizetype journalNamed = -1;
    for (qsizetype n = 0; n < firstRename; ++n) {
        if (calls.at(n).endsWith(QStringLiteral(" -> ") + journal))
            journalNamed = n;
    }
    ASSERT_GE(journalNamed, journalInPlace);
    EXPECT_GE(IndexOf(calls, QStringLiteral("sync ") + Folder.FilePath(QStringLiteral("srv")),
                      journalNamed),
              0);
    EXPECT_LT(IndexOf(calls, QStringLiteral("sync ") + Folder.FilePath(QStringLiteral("srv")),
                      journalNamed),
              firstRename);
    for (const auto& [line, from, to] : renames) {
        SCOPED_TRACE(to.toStdString());
        const qsizetype synced = IndexOf(calls, QStringLiteral("sync ") + from);
        EXPECT_GE(synced, 0);
        EXPECT_LT(synced, journalNamed); // every file synced before the journal is written
        const QString folder = QFileInfo(to).absolutePath();
        const qsizetype folderSynced = IndexOf(calls, QStringLiteral("sync ") + folder, lastRename);
        EXPECT_GT(folderSynced, lastRename);
        // The journal goes only once the folders are on disk.
        EXPECT_LT(folderSynced, IndexOf(calls, QStringLiteral("unlink ") + journal, lastRename));
    }
}

TEST_F(DurableInstallTest, EachBackupCopyIsSyncedBeforeItsRenameAndItsFolderAfter)
{
    const QStringList calls = Calls({QStringLiteral("backup")});
    SCOPED_TRACE(calls.join(QLatin1Char('\n')).toStdString());
    const QString backup = ServerDir.chopped(1) + QStringLiteral(".old-1/");
    const auto renames = RenamesOfCopies(calls, backup);
    ASSERT_GE(renames.size(), 3); // the configuration and the two installed files at least
    for (const auto& [line, from, to] : renames) {
        SCOPED_TRACE(to.toStdString());
        const qsizetype synced = IndexOf(calls, QStringLiteral("sync ") + from);
        EXPECT_GE(synced, 0);
        EXPECT_LT(synced, line);
        EXPECT_GT(IndexOf(calls, QStringLiteral("sync ") + QFileInfo(to).absolutePath(), line),
                  line);
    }
}

TEST_F(DurableInstallTest, TheListIsSyncedAndItsFolderAfterItsRename)
{
    const QStringList calls = Calls({QStringLiteral("run")});
    SCOPED_TRACE(calls.join(QLatin1Char('\n')).toStdString());
    const QString list = ServerDir + QStringLiteral("ElencoFileDisponibili.txt");
    qsizetype named = -1;
    for (qsizetype n = 0; n < calls.size(); ++n) {
        if (calls.at(n).endsWith(QStringLiteral(" -> ") + list))
            named = n;
    }
    ASSERT_GE(named, 0);
    // QSaveFile syncs its temporary before the rename; whatever the name, a file sync comes
    // between its last folder sync and the rename.
    bool fileSynced = false;
    for (qsizetype n = named - 1; n >= 0 && !calls.at(n).startsWith(QStringLiteral("rename")); --n)
        fileSynced = fileSynced || calls.at(n).startsWith(QStringLiteral("sync "));
    EXPECT_TRUE(fileSynced);
    EXPECT_GT(IndexOf(calls, QStringLiteral("sync ") + ServerDir.chopped(1), named), named);
}

} // namespace
