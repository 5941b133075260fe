// covastro-update: the window's actions for scripts and timers, with an exit status and an
// optional JSON report.
#pragma once

#include <QStringList>

// arguments as QCoreApplication::arguments() gives them; answers the exit status.
int RunUpdateCommand(const QStringList& arguments);
