// The signature file published beside the manifest (elencofile.txt.firma): format and checks.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// Format, version 1: UTF-8 text, lines ending in LF, no CR, each line a keyword, one blank and
// its value, in this order:
//   covastro-firma 1
//   chiave <Base64 of the 32-byte Ed25519 public key that signed>
//   serie <decimal serial, growing with every publication>
//   emessa <yyyy-mm-ddThh:mm:ssZ, UTC>
//   scadenza <yyyy-mm-ddThh:mm:ssZ, UTC>
//   elenco <size in bytes> <SHA-256, lower-case hex, of the manifest's exact bytes>
//   file <gzip copy's size> <file's size> <SHA-256 of the file's bytes> <name>   (one per file)
//   firma <Base64 of the Ed25519 signature of every byte before this line>
// The name is the rest of the line, exactly as field 1 of the manifest writes it (backslashes
// and character references kept), so the manifest's TAB- and line-free text needs no quoting.
inline const QString SignatureFileSuffix = QStringLiteral(".firma");
inline constexpr int SignatureFormatVersion = 1;
// A publication of tens of thousands of files stays far below; a server sending more is not
// followed any further.
inline constexpr qint64 MaxSignatureFileSize = 8 * 1024 * 1024;

struct TSignedFile
{
    qint64 CompressedSize = -1;
    qint64 Size = -1;
    QByteArray Sha256; // lower-case hex
};

struct TSignedPublication
{
    QByteArray PublicKey;
    quint64 Serial = 0;
    qint64 IssuedUtc = 0; // seconds since 1970
    qint64 ExpiresUtc = 0;
    qint64 ManifestSize = -1;
    QByteArray ManifestSha256;
    QList<std::pair<QString, TSignedFile>> Files; // manifest name, as written there
    QByteArray SignedBytes;                       // what the signature covers
    QByteArray Signature;
};

// The lines before the signature line, as the publisher signs them.
QByteArray SignedPublicationBody(const TSignedPublication& publication);
// body + the signature line.
QByteArray SignedPublicationText(const QByteArray& body, const QByteArray& signature);

// Empty text when bytes hold a well-formed file, else why not (Italian, translated).
QString ParseSignedPublication(const QByteArray& bytes, TSignedPublication& publication);

// Now() in whole seconds since 1970, UTC, so tests that set the clock set this too.
qint64 UtcSecondsNow();

// "yyyy-mm-ddThh:mm:ssZ"; -1 when the text is not such a time.
qint64 UtcSecondsFromText(const QString& text);
QString UtcTextFromSeconds(qint64 seconds);

// Base64 raw keys separated by ";" or ",", blanks around each ignored. False, with the
// offending part in bad and no keys, when a part is not a 32-byte key.
bool ParseTrustedKeys(const QString& text, QList<QByteArray>& keys, QString& bad);

struct TPublicationCheck
{
    enum class TStatus
    {
        Ok,
        Unreadable,
        UnknownKey,
        BadSignature,
        Expired,
        OlderSerial
    };
    TStatus Status = TStatus::Unreadable;
    QString Message; // Italian, translated; empty when Ok
    TSignedPublication Publication;

    bool Ok() const { return Status == TStatus::Ok; }
};

// Accepts the signature file only when it is well formed, signed by one of trustedKeys, has not
// expired at nowUtc (seconds since 1970) and its serial is not below acceptedSerial.
TPublicationCheck CheckSignedPublication(const QByteArray& signatureFile,
                                         const QList<QByteArray>& trustedKeys, qint64 nowUtc,
                                         quint64 acceptedSerial);

// True when manifest holds exactly the bytes the publication signed.
bool ManifestMatches(const TSignedPublication& publication, const QByteArray& manifest);
