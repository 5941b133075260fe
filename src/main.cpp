#include "base/Translate.h"
#include "platform/TerminationSignals.h"
#include "ui/GuiHooks.h"
#include "ui/QtStandardTexts.h"
#include "window/FormCovastroPalvorex.h"

#include <QApplication>
#include <QFileInfo>

#include <clocale>

namespace {

// The build tree keeps the compiled catalogues beside the program; an installed program
// (<prefix>/lib/covastro/covastro) finds them under its own prefix, wherever that is.
QString LocaleFolder()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString beside = programFolder + QStringLiteral("/locale");
    if (QFileInfo(beside).isDir())
        return beside;
    return QFileInfo(programFolder + QStringLiteral("/../../share/locale")).absoluteFilePath();
}

} // namespace

int main(int argc, char* argv[])
{
    std::setlocale(LC_ALL, "");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Covastro"));
    QApplication::setOrganizationName(QStringLiteral("Palvorex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Covastro Palvorex"));
    QApplication::setDesktopFileName(QStringLiteral("covastro"));
    InitTranslations(LocaleFolder());
    InstallQtStandardTexts();
    InstallGuiHooks();

    TFormCovastroPalvorex form;
    // Stopped from outside, the window closes as if the user closed it: a run stops at its
    // next check and the placement is saved.
    CallOnTerminationSignal(&app, [] { QApplication::closeAllWindows(); });
    form.show();
    return QApplication::exec();
}
