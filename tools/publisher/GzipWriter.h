// Writes the gzip copy of a file and the digests of its uncompressed bytes in one pass.
#pragma once

#include <QByteArray>
#include <QString>

struct TGzipResult
{
    bool Ok = false;
    QString Error;
    // Upper-case hexadecimal digest of the source's bytes.
    QByteArray Md5;
    // Lower-case hexadecimal SHA-256 of the source's bytes.
    QByteArray Sha256;
    qint64 Size = 0;
    qint64 CompressedSize = 0;
};

// The target appears only complete (written under a temporary name, then renamed).
TGzipResult WriteGzipCopy(const QString& source, const QString& target);
