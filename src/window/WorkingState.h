// What the window shows of the settings and of the published list.
#pragma once

#include "base/MemTable.h"

#include <QString>

struct TWorkingState
{
    QString ServerDir; // ends with "/"; empty until the settings are loaded
    QString LocalDir;
    QString RemoteServerDir;
    QString CartellaAggiornamenti; // the update folder on the server
    TMemTable tblElenco;           // the grid's rows, filled by the read, marked by the run
};
