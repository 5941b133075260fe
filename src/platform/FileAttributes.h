// File attributes with their Windows bit values, derived from what a POSIX file system records.
#pragma once

#include <QString>

inline constexpr int faReadOnly = 1;
inline constexpr int faHidden = 2;
inline constexpr int faSysFile = 4;
inline constexpr int faDirectory = 16;
inline constexpr int faArchive = 32;

// Hidden: the name begins with "."; read-only: the owner may not write; archive: every regular
// file; system: never. A link answers for what it points to; a dangling link counts as a plain
// file. -1 when there is no entry of that name.
int PlatformFileAttributes(const QString& path);

// True for an existing folder, or a link to one.
bool PlatformDirectoryExists(const QString& path);
