#include "ui/GuiHooks.h"

#include "base/BusyCursor.h"
#include "base/DpiScale.h"
#include "base/MessagePump.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {

// The density of the active window's screen, else the primary screen's; 0 without a screen.
int ScreenDensity()
{
    const QWidget* active = QApplication::activeWindow();
    const QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 0;
}

} // namespace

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
    SetScreenDensityProvider(ScreenDensity);
}
