// Starting a program through the desktop shell's rules, optionally waiting for its exit code.
#pragma once

#include <QString>

// file and folder have their macros expanded; parameters are passed as given. showMode has
// no meaning on this system and is accepted for the callers' sake. With wait the window keeps
// processing its messages every 100 ms; the answer is the exit code, or -1 when the program
// could not be started or ended without one. Without wait the answer is 0 at once, or -1.
int ShellExecuteAndWait(const QString& verb, const QString& file, const QString& parameters,
                        const QString& folder, int showMode, bool wait);
