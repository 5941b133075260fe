// Decompression of the published gzip copies, with the MD5 of the output taken on the way.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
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
    quint32 Crc32 = 0;    // of the output, as zlib checked it against the gzip trailer
    qint64 OutputSize = 0;
    bool TooLarge = false;      // the output went past maxOutput
    bool RatioExceeded = false; // the output grew past the ratio ceiling
    bool NoRoom = false;        // the output would have eaten into the disk's reserve

    bool Ok() const { return Status == TStatus::Ok; }
};

// What a decompression may produce. A server could otherwise send a small copy that expands to
// fill the disk: the limits stop it while it writes, not after.
struct TGunzipLimits
{
    // The exact size the output may not pass (a signed file's); negative: none.
    qint64 MaxOutput = -1;
    // Past RatioFloor bytes, the output may be at most MaxRatio times the compressed size, as
    // a real program file never is more compressible than that; 0: no ceiling.
    double MaxRatio = 0;
    qint64 RatioFloor = 32 * 1024 * 1024;
    // The free space the target's disk keeps; negative: none.
    qint64 FreeSpaceReserve = -1;
};

// Decompresses exactly one gzip member from source into target (created new or emptied).
// Input that is not gzip, a damaged or truncated stream, bytes after the member, more output
// than maxOutput (when not negative) and every failed write are errors; the target is removed
// after an error, so no half-written file stays behind. With withSha256 the SHA-256 of the
// output is taken on the way as well.
TGunzipResult GunzipFile(const QString& source, const QString& target, qint64 maxOutput = -1,
                         bool withSha256 = false);
// The same within limits; every refusal removes the target as well.
TGunzipResult GunzipFile(const QString& source, const QString& target, const TGunzipLimits& limits,
                         bool withSha256);

// The CRC-32 that gzip keeps of its output, over bytes given in pieces.
class TCrc32
{
public:
    void AddData(QByteArrayView bytes);
    quint32 Result() const { return FValue; }

private:
    quint32 FValue = 0;
};
