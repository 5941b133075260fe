// The desktop shell's "copy" of files and folder trees, done so that no half-written file is
// ever left in place.
#pragma once

#include <QString>

// Windows shell rules: a folder copied to a target that does not exist becomes that target; a
// folder copied to an existing folder goes inside it; a source ending in "/*.*" (or another
// mask) copies the folder's matching files and sub-folders into the target, which is made if
// missing. Existing files are replaced without asking. Every file is written under a
// temporary name in its target folder and renamed over the old one, and keeps its last-write
// time and permission bits, and is synced before its rename; each folder is synced after its
// renames. Folders made by the copy get the current time. Temporaries of an interrupted copy
// found in the source are not copied. Links are copied
// as links, never followed. A failure is traced and the copy goes on with the next entry;
// what was copied stays. True when everything was copied.
bool PlatformShellCopy(const QString& source, const QString& target);

// Removes a file, a link or a whole folder tree; a link to a folder is removed as a link and
// what it points to is left alone. True when nothing of that name is left.
bool PlatformRemoveTree(const QString& path);
