// Ed25519 keys, signatures and their checks, on OpenSSL's libcrypto.
#pragma once

#include <QByteArray>
#include <QString>

inline constexpr int Ed25519PublicKeySize = 32;
inline constexpr int Ed25519SignatureSize = 64;

struct TEd25519KeyPair
{
    QByteArray PrivateKeyPem; // PKCS#8, unencrypted
    QByteArray PublicKey;     // the 32 raw bytes
};

// Empty members when the library could not make a key.
TEd25519KeyPair GenerateEd25519KeyPair();

// The raw public key of a PEM private key; empty when the text is not an Ed25519 key.
QByteArray Ed25519PublicKeyOf(const QByteArray& privateKeyPem);

// The 64-byte signature of message; empty when the text is not an Ed25519 private key.
QByteArray SignEd25519(const QByteArray& privateKeyPem, const QByteArray& message);

// True only when signature is a valid signature of message by publicKey (32 raw bytes).
bool VerifyEd25519(const QByteArray& publicKey, const QByteArray& message,
                   const QByteArray& signature);
