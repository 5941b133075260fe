// How much room the file system of a folder has left for this process.
#pragma once

#include <QString>

// Bytes an unprivileged writer may still use on the file system holding path (a file or a
// folder; the nearest existing folder above it is asked); -1 when it cannot be told.
qint64 PlatformAvailableBytes(const QString& path);

// The longest name one folder entry may have on that file system (255 on most).
int PlatformMaxNameLength(const QString& path);
