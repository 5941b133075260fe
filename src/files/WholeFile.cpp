#include "files/WholeFile.h"

#include "base/DebugTrace.h"
#include "platform/DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    // commit() syncs the new file before its rename; the folder is synced after it, so the new
    // name is on disk too.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
        file.commit()) {
        PlatformSyncFolder(QFileInfo(path).absolutePath());
        return true;
    }
    file.cancelWriting();
    const QString reason = path + QStringLiteral(": ") + file.errorString();
    DebugTrace(QStringLiteral("** ") + reason);
    if (error)
        *error = reason;
    return false;
}

QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
