/*
 * Wraps one libcrypto digest context whose Ok flag latches false on the first failure, so every
 * later call is skipped and HexResult returns empty.
 */
#include "base/Sha256.h"

#include <openssl/evp.h>

struct TSha256::TContext
{
    EVP_MD_CTX* Digest = EVP_MD_CTX_new();
    bool Ok = Digest != nullptr && EVP_DigestInit_ex(Digest, EVP_sha256(), nullptr) == 1;

    ~TContext() { EVP_MD_CTX_free(Digest); }
};

TSha256::TSha256() : FContext(std::make_unique<TContext>()) {}

TSha256::~TSha256() = default;

void TSha256::AddData(QByteArrayView data)
{
    if (FContext->Ok && !data.isEmpty())
        FContext->Ok = EVP_DigestUpdate(FContext->Digest, data.data(), size_t(data.size())) == 1;
}

QByteArray TSha256::HexResult()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!FContext->Ok || EVP_DigestFinal_ex(FContext->Digest, digest, &size) != 1)
        return {};
    // Finalizing ends the digest, so a second HexResult or a later AddData gives nothing.
    FContext->Ok = false;
    return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex();
}

QByteArray TSha256::HexOf(QByteArrayView data)
{
    TSha256 sha256;
    sha256.AddData(data);
    return sha256.HexResult();
}
