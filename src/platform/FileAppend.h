// Appending bytes to a file that other processes append to as well.
#pragma once

#include <QByteArray>
#include <QString>

// Opens path for appending (creating it when missing), writes bytes with one write call and
// closes it. Callers that hold a common lock never see their appends interleave. When the
// bytes cannot all be written (a full disk), the file is cut back to its size before the
// call so no torn line stays behind; error then says why.
bool AppendToFile(const QString& path, const QByteArray& bytes, QString& error);
