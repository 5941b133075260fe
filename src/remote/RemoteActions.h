// The main window's list and sync actions, as plain code the window wires to its actions.
#pragma once

#include <QString>

#include <functional>

// What the actions need from the window; an empty member does nothing.
struct TRemoteActionView
{
    // Adds a line with date and time to the on-window log.
    std::function<void(const QString& text)> ShowLine;
    // Writes a line to the log file (neither action below does).
    std::function<void(const QString& text)> LogLine;
    // Lets the window process its pending messages.
    std::function<void()> ProcessMessages;
};

// The hints of the two actions, translated.
QString ElencoFileHint();
QString SyncRemoteServerDirHint();

// "Elenco file": rebuilds ElencoFileDisponibili.txt of ServerDir, resolved again into serverDir.
// True when the list was written.
bool actElencoFileExecute(QString& serverDir, const TRemoteActionView& view);

// "Sync": makes remoteServerDir identical to serverDir through rclone. True when rclone
// succeeded; false also when there is nothing to sync (no remote folder, no parameters).
bool actSyncRemoteServerDirExecute(const QString& serverDir, const QString& remoteServerDir,
                                   const TRemoteActionView& view);
