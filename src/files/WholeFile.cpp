#include "files/WholeFile.h"

#include "base/DebugTrace.h"

#include <QFile>
#include <QSaveFile>

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
        file.commit())
        return true;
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
