#include "app/gui/FormCovastroPalvorex.h"
#include "ui/GuiHooks.h"
#include "util/Translate.h"

#include <QApplication>

#include <clocale>

int main(int argc, char* argv[])
{
    std::setlocale(LC_ALL, "");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Covastro"));
    QApplication::setOrganizationName(QStringLiteral("Palvorex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Covastro Palvorex"));
    InitTranslations(QStringLiteral(COVASTRO_LOCALE_DIR));
    InstallGuiHooks();

    TFormCovastroPalvorex form;
    form.show();
    return QApplication::exec();
}
