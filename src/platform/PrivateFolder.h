// Folders under the shared temporary folder that only the current user may enter.
#pragma once

#include <QString>

// Creates base + relative one level at a time. Every level below base must be a real folder
// (not a link) owned by this user; it is left readable and writable by this user alone.
// False, with nothing written, when another user owns a level or it cannot be made: scripts
// and status files there could otherwise be replaced or read by that user.
bool MakePrivateFolder(const QString& base, const QString& relative);
