// Writing a file's exact bytes in one piece.
#pragma once

#include <QByteArray>
#include <QString>

// Written beside the target and renamed over it, so a failed write never leaves a torn file;
// every step is checked. The folder must exist.
bool WriteWholeFile(const QString& path, const QByteArray& bytes);
