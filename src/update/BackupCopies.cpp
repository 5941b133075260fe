// The backup copies beside ServerDir (".old-1" newest to ".old-5" oldest) and their check.
#include "update/UpdateWorkflow.h"

#include "config/ConfigParameters.h"
#include "base/BusyCursor.h"
#include "platform/FileTimes.h"
#include "platform/ShellCopy.h"
#include "base/DateFormat.h"
#include "files/KvrDirectory.h"
#include "files/KvrFile.h"
#include "base/TextUtils.h"
#include "base/Translate.h"

namespace {

constexpr int BackupCount = 5;
const QString CrLf = QStringLiteral("\r\n");

QString BackupFolder(const QString& serverFolder, int n)
{
    return serverFolder + QStringLiteral(".old-") + QString::number(n);
}

QString CreationText(const QString& folder)
{
    return DateTimeToStr(PlatformGetFileCreationTime(folder));
}

} // namespace

QString TUpdateWorkflow::FolderWithoutDelimiter(const QString& folder)
{
    QString result = folder;
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

bool TUpdateWorkflow::CopiaCartella(const QString& source, const QString& target)
{
    return PlatformShellCopy(FolderWithoutDelimiter(source), FolderWithoutDelimiter(target));
}

QString TUpdateWorkflow::BackupConfirmationText(const QString& serverFolder) const
{
    QString text = _("Origine: \"") + serverFolder + QStringLiteral("\"           (<b>") +
                   CreationText(serverFolder) + QStringLiteral("</b>)   ->  \"old-1\" ");
    for (int n = 1; n < BackupCount; ++n) {
        const QString folder = BackupFolder(serverFolder, n);
        if (!TKvrDirectory::Exists(folder))
            continue;
        text = AppendWithSeparator(text,
                                   _("Origine: \"") + folder + QStringLiteral("\"  (<b>") +
                                       CreationText(folder) + QStringLiteral("</b>)   ->  \"old-") +
                                       QString::number(n + 1) + QStringLiteral("\" "),
                                   CrLf);
    }
    const QString oldest = BackupFolder(serverFolder, BackupCount);
    if (TKvrDirectory::Exists(oldest)) {
        text = AppendWithSeparator(text,
                                   _("Origine: \"") + oldest + QStringLiteral("\"  (<b>") +
                                       CreationText(oldest) + QStringLiteral("</b>)   ->  ") +
                                       _("eliminata. "),
                                   CrLf);
    }
    return text + CrLf + CrLf + _("Confermi ?");
}

bool TUpdateWorkflow::RemoveOldestBackup(const QString& serverFolder)
{
    const QString oldest = BackupFolder(serverFolder, BackupCount);
    if (!TKvrDirectory::Exists(oldest))
        return true;
    {
        TBusyCursorScope busy;
        PlatformRemoveTree(oldest);
    }
    FScreen.RepaintGrid();
    if (!TKvrDirectory::Exists(oldest))
        return true;
    ShowAndLog(_("Non è stato possibile eliminare la copia di riserva più vecchia."));
    return false;
}

bool TUpdateWorkflow::ShiftBackups(const QString& serverFolder)
{
    for (int n = BackupCount - 1; n >= 1; --n) {
        if (TKvrDirectory::Exists(BackupFolder(serverFolder, n)))
            TKvrFile::RenameFile(BackupFolder(serverFolder, n), BackupFolder(serverFolder, n + 1));
    }
    if (!TKvrDirectory::Exists(BackupFolder(serverFolder, 1)))
        return true;
    ShowAndLog(_("Non è stato possibile spostare la copia più recente."));
    return false;
}

void TUpdateWorkflow::EseguiCopiaRiserva()
{
    FScreen.ProcessMessages();
    FState.ServerDir = GetServerDir(false);
    const QString serverFolder = FolderWithoutDelimiter(FState.ServerDir);
    if (FState.ServerDir.isEmpty() || !TKvrDirectory::IsWritable(serverFolder)) {
        ShowAndLog(_("La cartella del server non è accessibile. \"") + serverFolder +
                   QLatin1Char('"'));
        return;
    }
    if (!FScreen.AskYesNo(BackupConfirmationText(serverFolder)))
        return;
    if (!RemoveOldestBackup(serverFolder) || !ShiftBackups(serverFolder))
        return;
    const QString newest = BackupFolder(serverFolder, 1);
    bool copied = false;
    {
        TBusyCursorScope busy;
        copied = CopiaCartella(serverFolder, newest);
    }
    FScreen.Show(copied ? _("Eseguita copia di riserva \"") + newest + QLatin1Char('"')
                        : _("Errore durante la copia di riserva della versione esistente. \"") +
                              newest + QLatin1Char('"'));
    FScreen.AbilitaAzioni(copied);
}

bool TUpdateWorkflow::ControllaCopiaRiserva()
{
    const QString folder = BackupFolder(FolderWithoutDelimiter(FState.ServerDir), 1);
    if (!TKvrDirectory::Exists(folder)) {
        ShowAndLog(_("La cartella \"") + folder +
                   _("\" non esiste. Si deve fare la copia di riserva prima di aggiornare."));
        return false;
    }
    TDateTime created = PlatformGetFileCreationTime(folder);
    if (created < EncodeDate(1900, 12, 31))
        created = Date();
    if (created >= Date())
        return true;
    ShowAndLog(_("La cartella \"") + folder + _("\" esiste, ma la sua data di creazione (") +
               DateToStr(created) + _(") è obsoleta. Effettuare la copia di riserva."));
    return false;
}

void TUpdateWorkflow::ShowAndLog(const QString& text)
{
    FScreen.Log(text);
    FScreen.Show(text);
}
