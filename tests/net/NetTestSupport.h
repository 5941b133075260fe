// Scoped settings shared by the download tests.
#pragma once

#include "net/DownloadOptions.h"
#include "platform/InternetState.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QFile>

#include <zlib.h>

#include <optional>

// Download options for the scope; the receive time-out is short so stalls end quickly.
class TScopedDownloadOptions
{
public:
    explicit TScopedDownloadOptions(TDownloadOptions options = Quick()) : FSaved(DownloadOptions())
    {
        SetDownloadOptions(options);
    }
    ~TScopedDownloadOptions() { SetDownloadOptions(FSaved); }
    static TDownloadOptions Quick()
    {
        TDownloadOptions options;
        options.ConnectTimeoutSeconds = 5;
        options.ReceiveTimeoutSeconds = 1;
        return options;
    }

private:
    TDownloadOptions FSaved;
};

// Requests to the test servers on 127.0.0.1 never go through a proxy of the environment.
class TScopedDirectLoopback
{
public:
    TScopedDirectLoopback() : FNoProxy("no_proxy", "127.0.0.1,localhost") {}

private:
    TScopedEnvironment FNoProxy;
};

// The machine's connected state as the test chooses.
class TScopedConnected
{
public:
    explicit TScopedConnected(bool connected) { SetInternetConnectedForTesting(connected); }
    ~TScopedConnected() { SetInternetConnectedForTesting(std::nullopt); }
};

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Whole gzip members only: a stream cut short or followed by anything else gives "<bad>".
inline QByteArray Gunzip(const QByteArray& packed)
{
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return "<bad>";
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    QByteArray out;
    QByteArray buffer(64 * 1024, '\0');
    int state = Z_OK;
    while (state == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = uInt(buffer.size());
        state = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer.constData(), buffer.size() - qsizetype(stream.avail_out));
    }
    const bool whole = state == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? out : QByteArray("<bad>");
}
