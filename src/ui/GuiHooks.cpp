#include "ui/GuiHooks.h"

#include "log/BusyCursor.h"
#include "log/MessagePump.h"
#include "util/DpiScale.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QWidget>

void InstallGuiHooks()
{
    SetBusyCursorHook([](bool busy) {
        // The count lives in the core; the override stack holds one entry at most.
        if (busy && QApplication::overrideCursor() == nullptr)
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else if (busy)
            QApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
        else
            while (QApplication::overrideCursor() != nullptr)
                QApplication::restoreOverrideCursor();
    });
    // Widget geometry is in device-independent pixels, so the logical density is the one that
    // matters; the device pixel ratio takes care of the rest.
    SetScreenDensityProvider([] {
        const QWidget* active = QApplication::activeWindow();
        const QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
        return screen ? qRound(screen->logicalDotsPerInch()) : 96;
    });
    SetMessagePumpHook({[] { QCoreApplication::processEvents(); },
                        [] { return QCoreApplication::closingDown(); }});
}
