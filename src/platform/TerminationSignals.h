// Stopping the program from outside (a service manager, a package script, Ctrl+C).
#pragma once

#include <QObject>

#include <functional>

// Runs handler on receiver's event loop each time the process gets SIGTERM, SIGINT or SIGHUP,
// so the program can close its windows the way a user would instead of dying mid-copy. The
// signal handler itself only writes a byte to a socket pair: nothing else is safe there.
// A later call replaces the handler.
bool CallOnTerminationSignal(QObject* receiver, std::function<void()> handler);
