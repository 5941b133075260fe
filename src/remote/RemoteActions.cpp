/*
 * Runs the main window's two remote actions, reporting through the optional callbacks of
 * TRemoteActionView. The list action resolves ServerDir again and rebuilds its file list. The sync
 * action reads the ciphered rclone parameters from the configuration and runs a sync from
 * ServerDir to RemoteServerDir without verification.
 */
#include "remote/RemoteActions.h"

#include "base/BusyCursor.h"
#include "base/Translate.h"
#include "config/ConfigCipher.h"
#include "config/ConfigParameters.h"
#include "files/KvrDirectory.h"
#include "remote/ElencoFileDisponibili.h"
#include "remote/RCloneScript.h"
#include "remote/SincronizzaDirRClone.h"

#include <QStringList>

namespace {

void Show(const TRemoteActionView& view, const QString& text)
{
    if (view.ShowLine)
        view.ShowLine(text);
}

void Pump(const TRemoteActionView& view)
{
    if (view.ProcessMessages)
        view.ProcessMessages();
}

bool SyncQuietly(const QString& serverDir, const QString& remoteServerDir,
                 const QString& parameters)
{
    int result = 0;
    QStringList messages;
    try {
        // verify is false, so only rclone's status decides; messages are gathered but never shown.
        Sincronizza_Dir_RClone(QStringLiteral("sync"), serverDir, remoteServerDir, parameters,
                               QString(), false, result, &messages);
    } catch (...) {
        // the action reports the same line whatever happened
        return false;
    }
    return result == SincroOk;
}

} // namespace

QString ElencoFileHint()
{
    return _("Aggiorna l'elenco dei file con data e ora disponibili. ") + QStringLiteral("\r\n") +
           _("Serve per velocizzare l'avvio dei client.");
}

QString SyncRemoteServerDirHint()
{
    return _("Esegue un \"sync\" tra ServerDir e RemoteServerDir.") + QStringLiteral("\r\n") +
           _("Questo comando elimina dalla RemoteServerDir ogni file che ora non è presente in "
             "ServerDir.");
}

bool actElencoFileExecute(QString& serverDir, const TRemoteActionView& view)
{
    const TBusyCursorScope busy;
    // Messages are pumped before and after the line so it is painted before the long rebuild
    // starts.
    Pump(view);
    Show(view, _("Aggiornamento elenco file (") + serverDir + _(") in corso..."));
    Pump(view);
    // serverDir is an in-out argument: the caller gets the resolved folder back.
    serverDir = GetServerDir(false);
    if (!AggiornaElencoFileDisponibili(serverDir))
        return false;
    Show(view, _("Creato file \"") + serverDir + ElencoFileName + QLatin1Char('"'));
    return true;
}

bool actSyncRemoteServerDirExecute(const QString& serverDir, const QString& remoteServerDir,
                                   const TRemoteActionView& view)
{
    if (remoteServerDir.isEmpty() || !TKvrDirectory::Exists(serverDir))
        return false;
    const TBusyCursorScope busy;
    Pump(view);
    const QString parameters = DecryptConfigValue(
        GetParameterConfiguration(QStringLiteral("RemoteServerDir_Parameters"), QString()));
    // No parameters means rclone is never started.
    if (parameters.isEmpty())
        return false;
    const bool synced = SyncQuietly(serverDir, remoteServerDir, parameters);
    // Shown whether or not rclone succeeded; only the return value tells.
    Show(view, _("Sync eseguito su ") + remoteServerDir);
    return synced;
}
