/*
 * Writes the bytes through QSaveFile and commits only after the open, a full-length write and the
 * flush all succeed; on any failure it discards the temporary and traces why.
 */
#include "remote/WholeFile.h"

#include "log/DebugTrace.h"

#include <QSaveFile>

bool WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
        file.commit())
        return true;
    file.cancelWriting();
    DebugTrace(QStringLiteral("** ") + path + QStringLiteral(": ") + file.errorString());
    return false;
}
