// Decompression of the published gzip copies, with the MD5 of the output taken on the way.
#pragma once

#include <QByteArray>
#include <QString>

struct TGunzipResult
{
    enum class TStatus
    {
        Ok,
        SourceMissing,
        Failed
    };
    TStatus Status = TStatus::Failed;
    QString Error;        // why it failed, for the log
    QByteArray Md5Hex;    // 32 upper-case hexadecimal digits of the output
    QByteArray Sha256Hex; // lower-case, when asked for
    qint64 OutputSize = 0;
    bool TooLarge = false; // the output went past maxOutput

    bool Ok() const { return Status == TStatus::Ok; }
};

// Decompresses exactly one gzip member from source into target (created new or emptied).
// Input that is not gzip, a damaged or truncated stream, bytes after the member, more output
// than maxOutput (when not negative) and every failed write are errors; the target is removed
// after an error, so no half-written file stays behind. With withSha256 the SHA-256 of the
// output is taken on the way as well.
TGunzipResult GunzipFile(const QString& source, const QString& target, qint64 maxOutput = -1,
                         bool withSha256 = false);
