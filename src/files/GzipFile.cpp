/*
 * Decompresses one gzip member from one file into another, refusing output that passes a size
 * limit, a compression-ratio ceiling or the target disk's free-space reserve. GunzipFile opens
 * both files and hands them to a TGunzipJob. The job reads the source in 256 KiB chunks and
 * inflates each into an output buffer of the same size. Every produced piece passes CheckLimits
 * before it is written and hashed with MD5, and with SHA-256 when asked. Any error or refusal
 * closes and removes the target. On success the flush and close are checked, and the result gets
 * the hashes, the size and zlib's CRC-32.
 */
#include "files/GzipFile.h"

#include "base/Sha256.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "files/DiskReserve.h"
#include "files/IOUtils.h"

#include <QCryptographicHash>
#include <QFile>

#include <zlib.h>

#include <optional>

namespace {

// Adding 16 to the window bits makes zlib accept only a gzip wrapper, with the largest window.
constexpr int GzipOnlyWindowBits = 16 + MAX_WBITS;
constexpr qint64 ChunkSize = 256 * 1024;

// Owns the zlib inflate state. inflateEnd runs only when inflateInit2 succeeded, and copying is
// deleted so the state cannot be ended twice.
class TInflater
{
public:
    TInflater() { FReady = inflateInit2(&FStream, GzipOnlyWindowBits) == Z_OK; }
    ~TInflater()
    {
        if (FReady)
            inflateEnd(&FStream);
    }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    bool Ready() const { return FReady; }
    z_stream& Stream() { return FStream; }

private:
    z_stream FStream{};
    bool FReady = false;
};

QString ZlibError(int code, const z_stream& stream)
{
    // zlib may leave msg null, and then no detail is shown.
    const QString detail = stream.msg ? QString::fromLatin1(stream.msg) : QString();
    switch (code) {
    case Z_DATA_ERROR:
        return _("dati compressi non validi") +
               (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')'));
    case Z_MEM_ERROR:
        return _("memoria insufficiente");
    default:
        return SafeFormat(_("errore zlib %s %s"), {QString::number(code), detail});
    }
}

QString WriteError(QFile& out)
{
    return _("scrittura non riuscita: ") + WriteFailureText(out.fileName(), out.errorString());
}

class TGunzipJob
{
public:
    // The compressed size is taken once here and is the basis of the ratio ceiling; the reserve is
    // checked on the target's path.
    TGunzipJob(QFile& in, QFile& out, const TGunzipLimits& limits, bool withSha256)
        : FIn(in), FOut(out), FLimits(limits), FCompressedSize(in.size()),
          FMd5(QCryptographicHash::Md5), FReserve(out.fileName(), limits.FreeSpaceReserve)
    {
        if (withSha256)
            FSha256.emplace();
    }

    // Empty when the whole member was decompressed and written; otherwise why not.
    QString Run()
    {
        TInflater inflater;
        if (!inflater.Ready())
            return _("zlib non disponibile");
        z_stream& stream = inflater.Stream();
        QByteArray input(ChunkSize, Qt::Uninitialized);
        int code = Z_OK;
        while (code != Z_STREAM_END) {
            const qint64 read = FIn.read(input.data(), ChunkSize);
            if (read < 0)
                return _("lettura non riuscita: ") + FIn.errorString();
            // Reaching the end of the file before zlib saw the end of the stream means truncation;
            // an empty source fails here on its first read.
            if (read == 0)
                return _("il file compresso è troncato");
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = static_cast<uInt>(read);
            const QString error = InflateChunk(stream, code);
            if (!error.isEmpty())
                return error;
        }
        // Input left in the last chunk or still in the file is refused, so a second gzip member
        // appended after the first is an error.
        if (stream.avail_in > 0 || !FIn.atEnd())
            return _("dati in più dopo la fine del file compresso");
        // For a gzip stream zlib keeps the CRC-32 of the output here, checked by now.
        FCrc32 = quint32(stream.adler);
        return {};
    }

    QByteArray Md5Hex() const { return FMd5.result().toHex().toUpper(); }
    QByteArray Sha256Hex() { return FSha256 ? FSha256->HexResult() : QByteArray(); }
    qint64 Written() const { return FWritten; }
    quint32 Crc32() const { return FCrc32; }
    bool TooLarge() const { return FTooLarge; }
    bool RatioExceeded() const { return FRatioExceeded; }
    bool NoRoom() const { return FNoRoom; }

private:
    QString InflateChunk(z_stream& stream, int& code)
    {
        // Inflates into the output buffer until the stream ends or a pass leaves room in the
        // buffer, which means the input chunk is used up. Z_BUF_ERROR only says no progress was
        // possible and is not treated as an error.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(FOutput.data());
            stream.avail_out = static_cast<uInt>(FOutput.size());
            code = inflate(&stream, Z_NO_FLUSH);
            if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)
                return ZlibError(code, stream);
            // The bytes produced are the buffer size less the room zlib left.
            const qint64 produced = FOutput.size() - stream.avail_out;
            const QString error = Write(FOutput.constData(), produced);
            if (!error.isEmpty())
                return error;
        } while (code != Z_STREAM_END && stream.avail_out == 0);
        return {};
    }

    QString CheckLimits(qint64 size)
    {
        // Limits are tested on the size after this piece and before it is written, so no byte past
        // a limit reaches the disk.
        const qint64 total = FWritten + size;
        if (FLimits.MaxOutput >= 0 && total > FLimits.MaxOutput) {
            FTooLarge = true;
            return _("il file decompresso supera la dimensione attesa");
        }
        // Example: with a 1 MiB compressed file, MaxRatio 50 and the default 32 MiB floor, output
        // is refused once it exceeds 52428800 bytes. Below the floor the ratio is never tested,
        // and qMax treats an empty source as one byte.
        if (FLimits.MaxRatio > 0 && total > FLimits.RatioFloor &&
            double(total) > FLimits.MaxRatio * double(qMax<qint64>(FCompressedSize, 1))) {
            FRatioExceeded = true;
            return SafeFormat(_("il file si espande oltre %s volte la sua copia compressa"),
                              {QString::number(FLimits.MaxRatio)});
        }
        // NoRoom is set only by the reserve check, and it is reset on every call.
        const QString noRoom = FReserve.Check(total);
        FNoRoom = !noRoom.isEmpty();
        return noRoom;
    }

    QString Write(const char* data, qint64 size)
    {
        // An empty piece, as after a Z_BUF_ERROR pass, skips both the checks and the write.
        if (size == 0)
            return {};
        const QString refusal = CheckLimits(size);
        if (!refusal.isEmpty())
            return refusal;
        // A short write counts as a failure.
        if (FOut.write(data, size) != size)
            return WriteError(FOut);
        // Only bytes actually written go into the hashes and the count.
        FMd5.addData(QByteArrayView(data, size));
        if (FSha256)
            FSha256->AddData(QByteArrayView(data, size));
        FWritten += size;
        return {};
    }

    QFile& FIn;
    QFile& FOut;
    TGunzipLimits FLimits;
    qint64 FCompressedSize;
    QCryptographicHash FMd5;
    std::optional<TSha256> FSha256;
    bool FTooLarge = false;
    bool FRatioExceeded = false;
    bool FNoRoom = false;
    TDiskReserve FReserve;
    QByteArray FOutput{ChunkSize, Qt::Uninitialized};
    qint64 FWritten = 0;
    quint32 FCrc32 = 0;
};

TGunzipResult Failure(QFile& out, const QString& error)
{
    // The target is closed before it is removed, and the result keeps its default Failed status.
    out.close();
    out.remove();
    TGunzipResult result;
    result.Error = error;
    return result;
}

TGunzipResult Refusal(QFile& out, const QString& error, const TGunzipJob& job)
{
    // Copies the job's flags so the caller can tell which limit refused the output.
    TGunzipResult result = Failure(out, error);
    result.TooLarge = job.TooLarge();
    result.RatioExceeded = job.RatioExceeded();
    result.NoRoom = job.NoRoom();
    return result;
}

} // namespace

TGunzipResult GunzipFile(const QString& source, const QString& target, qint64 maxOutput,
                         bool withSha256)
{
    // Only MaxOutput is set; the ratio ceiling and the disk reserve stay off by their defaults.
    TGunzipLimits limits;
    limits.MaxOutput = maxOutput;
    return GunzipFile(source, target, limits, withSha256);
}

TGunzipResult GunzipFile(const QString& source, const QString& target, const TGunzipLimits& limits,
                         bool withSha256)
{
    QFile in(source);
    // A missing source gets its own status, and the target is not opened.
    if (!in.exists()) {
        TGunzipResult missing;
        missing.Status = TGunzipResult::TStatus::SourceMissing;
        return missing;
    }
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly))
        return Failure(out, _("lettura non riuscita: ") + in.errorString());
    // Truncate empties a target that already exists.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Failure(out, WriteError(out));
    TGunzipJob job(in, out, limits, withSha256);
    const QString error = job.Run();
    if (!error.isEmpty())
        return Refusal(out, error, job);
    // A full disk can surface only when the buffers are handed to the system.
    if (!out.flush())
        return Failure(out, WriteError(out));
    out.close();
    // Errors raised while closing are checked apart from the flush.
    if (out.error() != QFileDevice::NoError)
        return Failure(out, WriteError(out));
    TGunzipResult result;
    result.Status = TGunzipResult::TStatus::Ok;
    result.Md5Hex = job.Md5Hex();
    result.Sha256Hex = job.Sha256Hex();
    result.OutputSize = job.Written();
    // This CRC-32 is the one zlib checked against the gzip trailer.
    result.Crc32 = job.Crc32();
    return result;
}

void TCrc32::AddData(QByteArrayView bytes)
{
    // crc32_z continues from the value so far, which starts at 0, so feeding the data in pieces
    // gives the same result as feeding it whole.
    FValue = quint32(
        crc32_z(FValue, reinterpret_cast<const Bytef*>(bytes.data()), size_t(bytes.size())));
}
