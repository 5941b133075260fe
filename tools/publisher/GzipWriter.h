// Writes the gzip copy of a file and the MD5 digest of its uncompressed bytes in one pass.
#pragma once

#include <QByteArray>
#include <QString>

struct TGzipResult
{
    bool Ok = false;
    QString Error;
    // Upper-case hexadecimal digest of the source's bytes.
    QByteArray Md5;
};

// The target appears only complete (written under a temporary name, then renamed).
TGzipResult WriteGzipCopy(const QString& source, const QString& target);
