/*
 * Turns the fetched rows into files to install, named relative to the decompressed staging folder,
 * and hands them with ServerDir to a journaled install that either installs them all or none. On
 * success it keeps the installed names so TraceInstalledFiles can list them later. On failure it
 * reports the target folder and the install's error on the screen. TraceInstalledFiles lists
 * nothing unless InstallStagedFiles succeeded first.
 */
#include "update/StagedInstall.h"

#include "base/DateFormat.h"
#include "base/DebugTrace.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "files/IOUtils.h"
#include "files/KvrFile.h"
#include "update/JournaledInstall.h"
#include "update/UpdateScreen.h"

#include <QFileInfo>

TStagedInstall::TStagedInstall(const TStagingFolders& staging, const QString& serverDir,
                               IUpdateScreen& screen)
    : FStaging(staging), FServerDir(serverDir), FScreen(screen)
{
}

bool TStagedInstall::InstallStagedFiles(const QList<TFetchedFile>& fetched)
{
    QList<TFileToInstall> files;
    for (const TFetchedFile& file : fetched) {
        const QString staged = DecompressedStagedPath(FStaging, file.Name);
        // Removing the staging folder and its "/" leaves the name relative to ServerDir:
        // Decompressed "/tmp/UPD7" and staged "/tmp/UPD7/sub/a.dll" give "sub/a.dll".
        files << TFileToInstall{staged.mid(FStaging.Decompressed.size() + 1), file.Content};
    }
    DebugTrace(QStringLiteral("> scaricato tutti i file da scaricare...  copia \"") +
               FStaging.Decompressed + QStringLiteral("\" -> \"") +
               FolderWithoutDelimiter(FServerDir) + QLatin1Char('"'));
    TJournaledInstall install(FStaging.Decompressed, files, FServerDir);
    if (install.Install()) {
        // The installed names are kept only on success, so a failed install traces nothing.
        FInstalled = install.Installed();
        return true;
    }
    FScreen.ShowAndLog(_("Errore durante la copia dell'aggiornamento su \"") + FServerDir +
                       QLatin1Char('"'));
    FScreen.ShowAndLog(SafeFormat(_("Installazione non riuscita: %s"), {install.Error()}));
    return false;
}

void TStagedInstall::TraceInstalledFiles() const
{
    qsizetype n = 0;
    for (const QString& relative : FInstalled) {
        // Names in a sub-folder are skipped.
        if (relative.contains(QLatin1Char('/')))
            continue;
        // A staged file moved into ServerDir, rather than copied, is no longer there to list.
        for (const QString& path :
             {FStaging.Decompressed + QLatin1Char('/') + relative, FServerDir + relative}) {
            // Each path that exists gets its own trace line, and both lines carry the same number.
            if (QFileInfo::exists(path))
                DebugTrace(QString::number(n) + QStringLiteral("> ") + path + QLatin1Char(' ') +
                           DateTimeToStr(TKvrFile::GetFileDateTime(path)));
        }
        // The number counts top-level names, even one whose files are both gone.
        ++n;
    }
}
