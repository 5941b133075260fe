/*
 * Expands the file and folder macros and starts the request through the platform shell, waiting
 * for the exit code only when asked.
 */
#include "files/ShellExecute.h"

#include "base/MessagePump.h"
#include "config/PathMacros.h"
#include "platform/ProcessStart.h"

int ShellExecuteAndWait(const QString& verb, const QString& file, const QString& parameters,
                        const QString& folder, int showMode, bool wait)
{
    Q_UNUSED(showMode)
    const TShellRequest request{verb, ExpandPathMacros(file), parameters, ExpandPathMacros(folder)};
    if (!wait)
        return PlatformShellExecute(request) > 32 ? 0 : -1;
    const TProcessOutcome outcome =
        PlatformShellExecuteAndWait(request, [] { ProcessMessagesThrottled(0); });
    if (outcome.ShellResult <= 32)
        return -1;
    return outcome.ExitCode.value_or(-1);
}
