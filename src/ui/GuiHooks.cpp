#include "ui/GuiHooks.h"

#include "log/BusyCursor.h"
#include "log/MessagePump.h"

#include <QApplication>
#include <QCursor>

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
    SetMessagePumpHook({[] { QCoreApplication::processEvents(); },
                        [] { return QCoreApplication::closingDown(); }});
}
