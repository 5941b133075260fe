// Moving or renaming a file or folder without ever replacing what is already at the target.
#pragma once

#include <QString>

// False when to exists, when from does not, or when the move fails. A file may move to
// another file system (copied, dated like the original, then the original removed); a folder
// only within one.
bool PlatformMoveFile(const QString& from, const QString& to);
