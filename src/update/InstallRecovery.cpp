/*
 * Brings ServerDir back to a consistent state after an interrupted installation. Recover first
 * reads the journal beside ServerDir; with no journal there is nothing to finish. Otherwise it
 * checks that each entry's bytes are still present, in its temporary or, once that is gone, in its
 * target, and then hands the renames to FinishJournaledRenames. A torn journal, a damaged entry or
 * a failed rename stops Recover with a message naming the backup folder to restore from. Copy
 * temporaries in ServerDir and in the first backup folder are removed only after the roll-forward
 * succeeds.
 */
#include "update/InstallRecovery.h"

#include "base/TextUtils.h"
#include "base/Translate.h"
#include "files/IOUtils.h"
#include "platform/DurableFile.h"
#include "update/BackupCopies.h"
#include "update/JournaledInstall.h"
#include "update/UpdateScreen.h"

#include <QFileInfo>

namespace {

bool HasItsBytes(const QString& path, const TJournalEntry& entry)
{
    qint64 size = 0;
    // Both the MD5 and the size must equal the journal's values for the file to count as intact.
    return FileMd5Hex(path, size) == entry.Md5Hex && size == entry.Size;
}

} // namespace

TInstallRecovery::TInstallRecovery(const QString& serverDir, IUpdateScreen& screen)
    : FServerDir(FolderWithoutDelimiter(serverDir) + QLatin1Char('/')), FScreen(screen)
{
}

bool TInstallRecovery::Recover()
{
    if (!RollForward())
        return false;
    RemoveLeftovers();
    return true;
}

QString TInstallRecovery::DamagedEntry(const QList<TJournalEntry>& entries) const
{
    for (const TJournalEntry& entry : entries) {
        const QString temporary = FServerDir + entry.Temporary;
        const bool exists = QFileInfo::exists(temporary);
        // A temporary that is gone was renamed already when its target has its bytes.
        if (!HasItsBytes(exists ? temporary : FServerDir + entry.Target, entry))
            return temporary;
    }
    return QString();
}

bool TInstallRecovery::ReportDamaged(const QString& what)
{
    const QString journal = InstallJournalPath(FServerDir);
    FScreen.ShowAndLog(SafeFormat(
        _("Installazione interrotta non recuperabile (\"%s\"): \"%s\" manca o è danneggiato. "
          "Ripristinare \"%s\" dalla copia \"%s\", poi eliminare \"%s\". Fino ad allora gli "
          "aggiornamenti non vengono eseguiti."),
        {journal, what, FServerDir, TBackupCopies(FServerDir, FScreen).BackupFolder(1), journal}));
    return false;
}

bool TInstallRecovery::RollForward()
{
    const QString journal = InstallJournalPath(FServerDir);
    bool whole = true;
    const std::optional<QList<TJournalEntry>> entries = ReadInstallJournal(journal, whole);
    // A missing journal means no installation was interrupted, so recovery passes at once.
    if (!entries)
        return true;
    if (!whole)
        return ReportDamaged(journal);
    const QString damaged = DamagedEntry(*entries);
    if (!damaged.isEmpty())
        return ReportDamaged(damaged);
    QStringList completed;
    QString error;
    if (!FinishJournaledRenames(FServerDir, *entries, completed, error))
        return ReportDamaged(error);
    for (const QString& name : std::as_const(completed))
        FScreen.Log(SafeFormat(_("Completata l'installazione interrotta di \"%s\"."), {name}));
    // Entries not renamed now were already renamed before the interruption: for a journal of 5
    // entries with 2 renamed now, the message reads "2 file installati, 3 lo erano già".
    FScreen.ShowAndLog(SafeFormat(
        _("Installazione interrotta completata su \"%s\": %s file installati, %s lo erano già."),
        {FServerDir, QString::number(completed.size()),
         QString::number(entries->size() - completed.size())}));
    return true;
}

void TInstallRecovery::RemoveLeftovers()
{
    QStringList removed = PlatformRemoveCopyTemporaries(FServerDir);
    const QString backup = TBackupCopies(FServerDir, FScreen).BackupFolder(1);
    // The backup folder may not exist yet, so its temporaries are only looked for when it is a
    // folder.
    if (QFileInfo(backup).isDir())
        removed << PlatformRemoveCopyTemporaries(backup);
    for (const QString& path : std::as_const(removed))
        FScreen.ShowAndLog(
            SafeFormat(_("Eliminato il file temporaneo di una copia interrotta: \"%s\"."), {path}));
}
