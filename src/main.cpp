#include "base/Translate.h"
#include "platform/TerminationSignals.h"
#include "ui/GuiHooks.h"
#include "ui/QtStandardTexts.h"
#include "window/FormCovastroPalvorex.h"

#include <QApplication>

#include <clocale>

int main(int argc, char* argv[])
{
    std::setlocale(LC_ALL, "");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Covastro"));
    QApplication::setOrganizationName(QStringLiteral("Palvorex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Covastro Palvorex"));
    QApplication::setDesktopFileName(QStringLiteral("covastro"));
    InitTranslations(ProgramLocaleFolder());
    InstallQtStandardTexts();
    InstallGuiHooks();

    TFormCovastroPalvorex form;
    // Stopped from outside, the window closes as if the user closed it: a run stops at its
    // next check and the placement is saved.
    CallOnTerminationSignal(&app, [] { QApplication::closeAllWindows(); });
    form.show();
    return QApplication::exec();
}
