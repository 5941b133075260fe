// SHA-256 on libcrypto, which uses the processor's SHA instructions where it has them: several
// times faster than QCryptographicHash's portable code on the hundreds of megabytes one update
// may check.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

class TSha256
{
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256&) = delete;
    TSha256& operator=(const TSha256&) = delete;

    void AddData(QByteArrayView data);
    // Lower-case hex of everything added; empty when the library failed, which then matches
    // no published digest.
    QByteArray HexResult();

    static QByteArray HexOf(QByteArrayView data);

private:
    struct TContext;
    std::unique_ptr<TContext> FContext;
};
