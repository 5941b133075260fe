// Telling an rclone remote from a folder of this machine.
#pragma once

#include <QString>

// True for an inline remote (":backend:path") or a configured remote followed by its path
// ("name:path", the name of 2 to 99 word characters found anywhere in the text).
bool IsCloudDir(const QString& folder);
