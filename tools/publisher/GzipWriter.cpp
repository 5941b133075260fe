/*
 * Copies a file into gzip form while hashing its uncompressed bytes. WriteGzipCopy reads the
 * source in 256 KiB chunks; each chunk feeds MD5, SHA-256 and the byte count, then TDeflater,
 * which runs it through zlib and writes every produced block into a QSaveFile. The first chunk
 * shorter than ChunkSize is the last and is fed with Z_FINISH. The target is committed only after
 * a flush; on any failure writing is cancelled and the error names the file.
 */
#include "GzipWriter.h"

#include "base/Sha256.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

#include <zlib.h>

namespace {

constexpr qint64 ChunkSize = 256 * 1024;
// Adding 16 to zlib's 15 window bits asks for a gzip header and trailer instead of the zlib
// wrapper.
constexpr int GzipWindowBits = 15 + 16;

class TDeflater
{
public:
    TDeflater()
    {
        FOk = deflateInit2(&FStream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GzipWindowBits, 8,
                           Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~TDeflater() { deflateEnd(&FStream); }
    bool IsOk() const { return FOk; }

    // Compresses input (finish: the last piece) and writes everything produced to output.
    bool Feed(const QByteArray& input, bool finish, QSaveFile& output)
    {
        FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        FStream.avail_in = uInt(input.size());
        int state = Z_OK;
        // A full output buffer means more output may be pending, so the loop goes on; when
        // finishing it also goes on until zlib reports the stream's end.
        do {
            FStream.next_out = reinterpret_cast<Bytef*>(FBuffer.data());
            FStream.avail_out = uInt(FBuffer.size());
            state = deflate(&FStream, finish ? Z_FINISH : Z_NO_FLUSH);
            if (state == Z_STREAM_ERROR)
                return false;
            const qint64 produced = FBuffer.size() - qint64(FStream.avail_out);
            if (output.write(FBuffer.constData(), produced) != produced)
                return false;
        } while (FStream.avail_out == 0 || (finish && state != Z_STREAM_END));
        return true;
    }

private:
    z_stream FStream{};
    QByteArray FBuffer = QByteArray(ChunkSize, '\0');
    bool FOk = false;
};

TGzipResult Failure(const QString& error)
{
    TGzipResult result;
    result.Error = error;
    return result;
}

} // namespace

TGzipResult WriteGzipCopy(const QString& source, const QString& target)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return Failure(source + QStringLiteral(": ") + input.errorString());
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly))
        return Failure(target + QStringLiteral(": ") + output.errorString());
    TDeflater deflater;
    QCryptographicHash md5(QCryptographicHash::Md5);
    TSha256 sha256;
    qint64 size = 0;
    bool ok = deflater.IsOk();
    while (ok) {
        const QByteArray chunk = input.read(ChunkSize);
        // A file whose size is an exact multiple of 256 KiB ends with an empty read, which is
        // still fed as the finishing chunk; an empty file is a single empty finishing chunk.
        const bool last = chunk.size() < ChunkSize;
        md5.addData(chunk);
        sha256.AddData(chunk);
        size += chunk.size();
        // A read error or a failed write stops the loop and leads to the failure below.
        ok = input.error() == QFileDevice::NoError && deflater.Feed(chunk, last, output);
        if (last)
            break;
    }
    const bool flushed = ok && output.flush();
    // The size of the written gzip data, taken before commit renames the file into place.
    const qint64 compressedSize = flushed ? output.size() : -1;
    if (!flushed || compressedSize < 0 || !output.commit()) {
        output.cancelWriting();
        return Failure(target + QStringLiteral(": ") + output.errorString());
    }
    TGzipResult result;
    result.Ok = true;
    // Upper-case hex to match the documented Md5 field.
    result.Md5 = md5.result().toHex().toUpper();
    result.Sha256 = sha256.HexResult();
    result.Size = size;
    result.CompressedSize = compressedSize;
    return result;
}
