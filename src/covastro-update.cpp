// covastro-update: the update workflow without a window, for scripts and the systemd timer.
#include "base/Translate.h"
#include "cli/UpdateCommand.h"

#include <QCoreApplication>

#include <clocale>

int main(int argc, char* argv[])
{
    std::setlocale(LC_ALL, "");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Covastro"));
    QCoreApplication::setOrganizationName(QStringLiteral("Palvorex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(COVASTRO_VERSION));
    InitTranslations(ProgramLocaleFolder());
    return RunUpdateCommand(QCoreApplication::arguments());
}
