// Static operations on folders; the class is never instantiated and keeps no state.
#pragma once

#include <QString>

class TKvrDirectory
{
public:
    TKvrDirectory() = delete;

    static bool Exists(const QString& Directory);
    // msg always explains the answer, in Italian (translatable).
    static bool ExistsEx(const QString& Directory, QString& msg);
    // Throws std::invalid_argument for an empty name, the one error raised to callers.
    static bool ForceDirectories(const QString& Directory);
    // A file can be created and removed in the folder now; no probe file is left behind.
    static bool IsWritable(const QString& Directory);
    // Asks the desktop to show the folder; answers what happened, for the user.
    static QString ShellExecuteOpen(const QString& Directory);
};
