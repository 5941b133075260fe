// What the window shows of the settings and of the published list.
#pragma once

#include "base/MemTable.h"

#include <QString>

struct TWorkingState
{
    // The local folder, ending with "/"; empty until the settings are loaded. A share shows as
    // configured, "//server/share/prog/", and is used through the folder where it is mounted.
    QString ServerDir;
    QString LocalDir;
    QString RemoteServerDir;
    QString CartellaAggiornamenti; // the update folder on the server
    TMemTable tblElenco;           // the grid's rows, filled by the read, marked by the run
};
