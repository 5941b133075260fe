// Starting a program, script, folder or document the way the desktop shell would, with or
// without waiting for it.
#pragma once

#include <QString>

#include <functional>
#include <optional>

// The shell's answers: above 32 for success, otherwise the reason.
inline constexpr int ShellErrorFileNotFound = 2;
inline constexpr int ShellErrorAccessDenied = 5;
inline constexpr int ShellStarted = 42;

struct TShellRequest
{
    QString Verb;       // every verb opens; Linux has no others
    QString File;       // one pair of enclosing double quotes is dropped
    QString Parameters; // one command line, split with the usual double-quote rules
    QString Folder;     // working folder; empty for the current one
};

// A program is started directly and a name without a folder is looked up on PATH; a ".exe"
// name that is not found is tried again without the extension; ".sh" scripts run under
// /bin/sh; folders and other files open with xdg-open. The show mode of Windows has no
// counterpart here: programs inherit the standard channels.
int PlatformShellExecute(const TShellRequest& request);

struct TProcessOutcome
{
    int ShellResult = 0;
    // Empty when the process did not start or ended by a signal.
    std::optional<int> ExitCode;
};

// Starts as above and waits in slices of 100 milliseconds, calling betweenSlices after every
// slice in which the process is still running.
TProcessOutcome PlatformShellExecuteAndWait(const TShellRequest& request,
                                            const std::function<void()>& betweenSlices);
