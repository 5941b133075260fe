// Dating and removing many files of the same folders in a row, each folder looked up once.
#pragma once

#include "base/DateTime.h"

#include <QByteArray>
#include <QString>

class TFolderCursor
{
public:
    TFolderCursor() = default;
    ~TFolderCursor();
    TFolderCursor(const TFolderCursor&) = delete;
    TFolderCursor& operator=(const TFolderCursor&) = delete;

    // Local time with the offset in force now; 0 for anything but a regular file (a link is
    // followed, as for PlatformFileLastWriteTimeIfExists).
    TDateTime RegularFileLastWriteTime(const QString& path);
    // Removes the entry itself (a link, never what it points to); never a folder.
    bool RemoveFile(const QString& path);

private:
    // Opens the folder part of path, unless it is open already; name receives the rest. A
    // folder that has become a link since it was listed is not entered.
    bool Enter(const QString& path, QByteArray& name);

    QString FFolder;
    int FFd = -1;
};
