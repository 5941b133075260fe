/*
 * Wraps libcrypto's EVP interface for Ed25519, the private half of a key travelling as PEM text
 * and the public half as 32 raw bytes. Each OpenSSL object sits in a unique_ptr with its matching
 * free function, so every early return releases it. Private keys are parsed afresh on each call
 * through ReadPrivateKey, which turns away keys of other algorithms. Any failed step yields an
 * empty QByteArray, an empty pair or false rather than a partial result.
 */
#include "net/Ed25519.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// Deleters that let unique_ptr call each libcrypto type's own free function.
struct TKeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct TKeyContextFree
{
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct TBioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TDigestContext = std::unique_ptr<EVP_MD_CTX, TContextFree>;
using TKeyContext = std::unique_ptr<EVP_PKEY_CTX, TKeyContextFree>;
using TBio = std::unique_ptr<BIO, TBioFree>;

const unsigned char* Bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

TKey ReadPrivateKey(const QByteArray& pem)
{
    TBio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return {};
    // A parse failure leaves key null; a key that parses but is not Ed25519 is freed and null is
    // returned too.
    TKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return {};
    return key;
}

QByteArray RawPublicKey(EVP_PKEY* key)
{
    QByteArray raw(Ed25519PublicKeySize, '\0');
    // length goes in as the buffer size and comes back as the bytes written, so any count other
    // than 32 counts as failure.
    size_t length = size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) !=
            1 ||
        length != size_t(Ed25519PublicKeySize))
        return {};
    return raw;
}

QByteArray PrivateKeyPem(EVP_PKEY* key)
{
    TBio bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // data points into the BIO's buffer, which is freed with bio on return, so the QByteArray
    // constructor copies it first.
    return QByteArray(data, qsizetype(length));
}

} // namespace

TEd25519KeyPair GenerateEd25519KeyPair()
{
    TKeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* generated = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &generated) != 1)
        return {};
    // Taking ownership once keygen succeeded frees the key on every return below.
    const TKey key(generated);
    TEd25519KeyPair pair{PrivateKeyPem(key.get()), RawPublicKey(key.get())};
    if (pair.PrivateKeyPem.isEmpty() || pair.PublicKey.isEmpty())
        return {};
    return pair;
}

QByteArray Ed25519PublicKeyOf(const QByteArray& privateKeyPem)
{
    const TKey key = ReadPrivateKey(privateKeyPem);
    return key ? RawPublicKey(key.get()) : QByteArray();
}

QByteArray SignEd25519(const QByteArray& privateKeyPem, const QByteArray& message)
{
    const TKey key = ReadPrivateKey(privateKeyPem);
    TDigestContext context(EVP_MD_CTX_new());
    // Ed25519 signs the whole message in one pass, so no digest is named in the init and
    // EVP_DigestSign is used rather than update calls.
    if (!key || !context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    QByteArray signature(Ed25519SignatureSize, '\0');
    size_t length = size_t(signature.size());
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       Bytes(message), size_t(message.size())) != 1 ||
        length != size_t(Ed25519SignatureSize))
        return {};
    return signature;
}

bool VerifyEd25519(const QByteArray& publicKey, const QByteArray& message,
                   const QByteArray& signature)
{
    // Wrong sizes are rejected before libcrypto sees them; a 33-byte key or a 63-byte signature
    // returns false here.
    if (publicKey.size() != Ed25519PublicKeySize || signature.size() != Ed25519SignatureSize)
        return false;
    const TKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(publicKey),
                                               size_t(publicKey.size())));
    TDigestContext context(EVP_MD_CTX_new());
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), Bytes(signature), size_t(signature.size()),
                            Bytes(message), size_t(message.size())) == 1;
}
