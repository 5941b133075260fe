// The programs a run starts once files are installed: the vendor's maintenance tool and the
// site's alignment scripts. Started, never waited for.
#pragma once

#include <QString>

class IUpdateScreen;

class TPostInstallPrograms
{
public:
    explicit TPostInstallPrograms(IUpdateScreen& screen);

    // Morvatel.exe of ServerDir, when dictionary libraries were installed.
    void StartMaintenanceTool(const QString& serverDir);
    // Every Kvr_Allinea*.sh of the program's folder.
    void StartSiteScripts();

private:
    // The warning, then the reason the shell gave, on the screen; the reason in the log.
    void WarnNotStarted(const QString& warning, int result);

    IUpdateScreen& FScreen;
};
