// The list and sync actions of the main window.
#include "window/FormCovastroPalvorex.h"

#include "remote/RemoteActions.h"
#include "ui/ActionExecute.h"

#include <QAction>

void TFormCovastroPalvorex::ConnectRemoteActions()
{
    SetHint(actElencoFile, ElencoFileHint());
    SetHint(actSyncRemoteServerDir, SyncRemoteServerDirHint());
    // One view is copied into both handlers, and it routes text to this window's Show, Log and
    // ProcessMessages. Both handlers read State.ServerDir when they run, not when they are
    // connected.
    const TRemoteActionView view{[this](const QString& text) { Show(text); },
                                 [this](const QString& text) { Log(text); },
                                 [this] { ProcessMessages(); }};
    SetOnExecute(actElencoFile,
                 [this, view](QAction*) { actElencoFileExecute(State.ServerDir, view); });
    SetOnExecute(actSyncRemoteServerDir, [this, view](QAction*) {
        actSyncRemoteServerDirExecute(State.ServerDir, State.RemoteServerDir, view);
    });
}
