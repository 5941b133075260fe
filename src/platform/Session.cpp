/*
 * Decides whether a person can see the process: a test override wins; otherwise a display variable
 * or a terminal on any standard channel is enough.
 */
#include "platform/Session.h"

#include <QtGlobal>

#include <unistd.h>

namespace {

std::optional<bool>& Override()
{
    static std::optional<bool> value;
    return value;
}

bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool HasTerminal()
{
    return ::isatty(STDIN_FILENO) == 1 || ::isatty(STDOUT_FILENO) == 1 ||
           ::isatty(STDERR_FILENO) == 1;
}

} // namespace

bool IsInteractiveSession()
{
    if (Override())
        return *Override();
    return HasDisplay() || HasTerminal();
}

void SetInteractiveSessionForTesting(std::optional<bool> interactive)
{
    Override() = interactive;
}
