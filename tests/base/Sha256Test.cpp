// The libcrypto SHA-256 gives the standard's digests, however the data is split.
#include "base/Sha256.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

TEST(Sha256, KnownAnswersOfTheStandard)
{
    // Known digests from the SHA-256 standard, written as lowercase hex.
    const struct
    {
        QByteArray Data;
        const char* Digest;
    } cases[] = {
        {QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {QByteArrayLiteral("abc"),
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {QByteArrayLiteral("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QByteArray(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSha256::HexOf(c.Data), QByteArray(c.Digest)) << c.Data.left(10).toStdString();
}

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole)
{
    // A generator with a fixed seed makes the data the same on every run, and QCryptographicHash
    // gives the reference digest.
    QByteArray data(300000, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : data)
        byte = char(generator.bounded(256));
    const QByteArray whole = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    // Piece sizes lie around the 64-byte block boundary, with larger ones as well.
    for (const qsizetype piece : {1, 63, 64, 65, 4096, 262144}) {
        TSha256 sha256;
        for (qsizetype at = 0; at < data.size(); at += piece)
            sha256.AddData(QByteArrayView(data).sliced(at, qMin(piece, data.size() - at)));
        EXPECT_EQ(sha256.HexResult(), whole) << piece;
    }
}

} // namespace
