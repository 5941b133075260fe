// Free functions of the file layer: path parts, the program's own path, file times.
#pragma once

#include "base/DateTime.h"

#include <QString>

// These two split at the last backslash, ":" or "/", so they take Windows paths, POSIX paths
// and web addresses alike; they work on texts and never touch the file system.
QString ExtractNamePart(const QString& path);
QString ExtractFolderPart(const QString& path, bool withDelimiter);

// The running program's folder, ending with "/".
QString ProgramFolder();
QString ProgramFileName(bool withExtension);
// There is no Windows folder here; the answer is /usr, which holds the system's programs
// (/usr/bin stands in for the system folder) as the Windows folder holds System32.
QString WindowsFolder();

// TKvrFile::FileDateTime without macro expansion.
TDateTime FileLastWriteTime(const QString& fileName);
// The name as given, no macro expansion; false when the file cannot be opened for writing.
// The local time is converted with the offset in force now, as reading does.
bool SetFileDateTime(const QString& fileName, TDateTime localTime);

// On this system only "/" separates folders: a backslash or ":" is part of a name.
// The folder part up to and including the last "/"; empty when there is none.
QString FolderOfPath(const QString& path);
// Why a write to path failed, in words an administrator can act on: a full disk names the
// folder it happened in; anything else is the system's own reason.
QString WriteFailureText(const QString& path, const QString& systemReason);
// True when a part of path is longer than its file system takes, or the whole path is longer
// than the system takes: such a file can never be created.
bool IsNameTooLong(const QString& path);
// A folder without its trailing "/" (the root stays "/"), as backup names and messages want it.
QString FolderWithoutDelimiter(const QString& folder);
// An existing folder that takes a new file and lets it be removed; the probe is named
// "Palvorex..." and never left behind.
bool FolderIsWritable(const QString& folder);
