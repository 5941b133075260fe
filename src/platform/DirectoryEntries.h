// Enumeration of one folder's entries in the order the file system keeps them.
#pragma once

#include <QString>

#include <functional>

struct TDirectoryEntry
{
    QString Name;
    // A link to a folder is a folder here too; IsLink tells callers not to descend into it.
    bool IsFolder = false;
    bool IsLink = false;
};

// Answers false to stop the enumeration.
using TDirectoryVisitor = std::function<bool(const TDirectoryEntry&)>;

// Visits every entry but "." and ".."; false when the folder cannot be opened for reading.
bool PlatformListDirectory(const QString& folder, const TDirectoryVisitor& visit);
