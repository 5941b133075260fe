// The backup copies beside ServerDir (".old-1" newest to ".old-5" oldest) and their check.
#include "update/BackupCopies.h"

#include "base/BusyCursor.h"
#include "base/DateFormat.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "files/IOUtils.h"
#include "files/KvrDirectory.h"
#include "files/KvrFile.h"
#include "platform/FileTimes.h"
#include "platform/ShellCopy.h"
#include "update/UpdateScreen.h"

namespace {

// Number of numbered backup folders kept, .old-1 to .old-5.
constexpr int BackupCount = 5;
const QString CrLf = QStringLiteral("\r\n");

QString CreationText(const QString& folder)
{
    return DateTimeToStr(PlatformGetFileCreationTime(folder));
}

} // namespace

bool CopiaCartella(const QString& source, const QString& target)
{
    // Trailing delimiters are stripped so the copy goes from folder to folder by plain paths.
    return PlatformShellCopy(FolderWithoutDelimiter(source), FolderWithoutDelimiter(target));
}

TBackupCopies::TBackupCopies(const QString& serverDir, IUpdateScreen& screen)
    : FServerFolder(FolderWithoutDelimiter(serverDir)), FScreen(screen)
{
}

QString TBackupCopies::BackupFolder(int n) const
{
    // The suffix is appended to the server folder path, so the backups are siblings of it; for
    // example "D:/Server" and 2 give "D:/Server.old-2".
    return FServerFolder + QStringLiteral(".old-") + QString::number(n);
}

QString TBackupCopies::ConfirmationText() const
{
    // The creation dates sit between <b> marks. The first line always describes the server folder
    // going to "old-1".
    QString text = _("Origine: \"") + FServerFolder + QStringLiteral("\"           (<b>") +
                   CreationText(FServerFolder) + QStringLiteral("</b>)   ->  \"old-1\" ");
    // One line per existing backup 1 to 4, each moving up one number; missing folders are skipped.
    // With only .old-1 present the text has two move lines, then a blank line and the question.
    for (int n = 1; n < BackupCount; ++n) {
        const QString folder = BackupFolder(n);
        if (!TKvrDirectory::Exists(folder))
            continue;
        text = AppendWithSeparator(text,
                                   _("Origine: \"") + folder + QStringLiteral("\"  (<b>") +
                                       CreationText(folder) + QStringLiteral("</b>)   ->  \"old-") +
                                       QString::number(n + 1) + QStringLiteral("\" "),
                                   CrLf);
    }
    const QString oldest = BackupFolder(BackupCount);
    // The fifth backup is not moved but listed as deleted.
    if (TKvrDirectory::Exists(oldest)) {
        text = AppendWithSeparator(text,
                                   _("Origine: \"") + oldest + QStringLiteral("\"  (<b>") +
                                       CreationText(oldest) + QStringLiteral("</b>)   ->  ") +
                                       _("eliminata. "),
                                   CrLf);
    }
    return text + CrLf + CrLf + _("Confermi ?");
}

bool TBackupCopies::RemoveOldestBackup()
{
    const QString oldest = BackupFolder(BackupCount);
    // Nothing to remove counts as success.
    if (!TKvrDirectory::Exists(oldest))
        return true;
    {
        TBusyCursorScope busy;
        PlatformRemoveTree(oldest);
    }
    FScreen.RepaintGrid();
    // Success is judged by whether the folder is gone, not by the removal call itself.
    if (!TKvrDirectory::Exists(oldest))
        return true;
    FScreen.ShowAndLog(_("Non è stato possibile eliminare la copia di riserva più vecchia."));
    return false;
}

bool TBackupCopies::ShiftBackups()
{
    // Going from the highest number down, each folder is renamed into a number already freed, so
    // no rename lands on a folder not yet moved; RemoveOldestBackup must have cleared .old-5
    // first.
    for (int n = BackupCount - 1; n >= 1; --n) {
        if (TKvrDirectory::Exists(BackupFolder(n)))
            TKvrFile::RenameFile(BackupFolder(n), BackupFolder(n + 1));
    }
    // Only .old-1 is checked: it must be free for the new copy, and renames of other folders that
    // fail are not reported.
    if (!TKvrDirectory::Exists(BackupFolder(1)))
        return true;
    FScreen.ShowAndLog(_("Non è stato possibile spostare la copia più recente."));
    return false;
}

TBackupCopies::TOutcome TBackupCopies::EseguiCopiaRiserva()
{
    if (FServerFolder.isEmpty() || !TKvrDirectory::IsWritable(FServerFolder)) {
        FScreen.ShowAndLog(_("La cartella del server non è accessibile. \"") + FServerFolder +
                           QLatin1Char('"'));
        return TOutcome::Stopped;
    }
    // Short-circuit order: a No answer changes nothing, and a failed removal stops before any
    // rename.
    if (!FScreen.AskYesNo(ConfirmationText()) || !RemoveOldestBackup() || !ShiftBackups())
        return TOutcome::Stopped;
    const QString newest = BackupFolder(1);
    bool copied = false;
    {
        TBusyCursorScope busy;
        copied = CopiaCartella(FServerFolder, newest);
    }
    FScreen.Show(copied ? _("Eseguita copia di riserva \"") + newest + QLatin1Char('"')
                        : _("Errore durante la copia di riserva della versione esistente. \"") +
                              newest + QLatin1Char('"'));
    // Stopped means nothing was copied because of a refusal or an earlier step; CopyFailed means
    // the backups were already shifted but the new copy failed.
    return copied ? TOutcome::Copied : TOutcome::CopyFailed;
}

bool TBackupCopies::ControllaCopiaRiserva()
{
    const QString folder = BackupFolder(1);
    if (!TKvrDirectory::Exists(folder)) {
        FScreen.ShowAndLog(
            _("La cartella \"") + folder +
            _("\" non esiste. Si deve fare la copia di riserva prima di aggiornare."));
        return false;
    }
    TDateTime created = PlatformGetFileCreationTime(folder);
    // A creation time before this date counts as today, so the check then passes.
    if (created < EncodeDate(1900, 12, 31))
        created = Date();
    // Only a .old-1 created today or later is accepted; an older one asks for a new backup.
    if (created >= Date())
        return true;
    FScreen.ShowAndLog(_("La cartella \"") + folder +
                       _("\" esiste, ma la sua data di creazione (") + DateToStr(created) +
                       _(") è obsoleta. Effettuare la copia di riserva."));
    return false;
}
