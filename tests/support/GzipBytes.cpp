/*
 * Compresses a byte array into one gzip member with a single deflate call.
 */
#include "support/GzipBytes.h"

#include <zlib.h>

QByteArray GzipCompress(const QByteArray& data)
{
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of a zlib
    // wrapper.
    constexpr int GzipWindowBits = 16 + MAX_WBITS;
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, GzipWindowBits, 9,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound is the largest output possible, so one Z_FINISH call can finish the stream; any
    // code other than Z_STREAM_END means failure.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, uLong(data.size()))),
                   Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int code = deflate(&stream, Z_FINISH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return code == Z_STREAM_END ? out : QByteArray();
}
