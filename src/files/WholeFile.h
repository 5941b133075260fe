// Reading and writing a file's exact bytes in one piece.
#pragma once

#include <QByteArray>
#include <QString>

// Written beside the target and renamed over it, so a failed write never leaves a torn file;
// every step is checked. The folder must exist. On failure the reason is traced and, when
// error is given, put there as "path: reason".
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The whole file; empty when it cannot be read.
QByteArray ReadWholeFile(const QString& path);
