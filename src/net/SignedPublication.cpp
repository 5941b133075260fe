/*
 * Writes, parses and checks the signature file that accompanies a manifest. SignedPublicationBody
 * and SignedPublicationText produce its lines in a fixed order; ParseSignedPublication runs
 * TSignatureParser over the same order, filling a TSignedPublication and tracking a byte offset so
 * the signed bytes are exactly those before the signature line. CheckSignedPublication parses,
 * then checks key, signature, expiry and serial in that order, refusing at the first failure.
 * ManifestMatches compares a downloaded manifest with the signed size and hash, and the time
 * helpers convert between seconds and the yyyy-mm-ddThh:mm:ssZ text the file uses.
 */
#include "net/SignedPublication.h"

#include "base/DateTime.h"
#include "base/Sha256.h"
#include "base/TextUtils.h"
#include "base/TimeZone.h"
#include "base/Translate.h"
#include "net/Ed25519.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// The format version is part of the first line, so a file written in another version fails at the
// first line.
const QByteArray MagicLine = "covastro-firma " + QByteArray::number(SignatureFormatVersion);
const QByteArray KeyKeyword = "chiave";
const QByteArray SerialKeyword = "serie";
const QByteArray IssuedKeyword = "emessa";
const QByteArray ExpiresKeyword = "scadenza";
const QByteArray ManifestKeyword = "elenco";
const QByteArray FileKeyword = "file";
const QByteArray SignatureKeyword = "firma";

QByteArray Line(const QByteArray& keyword, const QByteArray& value)
{
    return keyword + ' ' + value + '\n';
}

bool IsSha256Hex(const QByteArray& text)
{
    // Exactly 64 lower-case hex digits; upper-case digits or a shorter hash are refused.
    static const QRegularExpression Hex(QStringLiteral("^[0-9a-f]{64}$"));
    return Hex.match(QString::fromLatin1(text)).hasMatch();
}

// Decimal digits only: no sign, no blanks, nothing that would overflow.
bool ReadCount(const QByteArray& text, qint64& value)
{
    // Eighteen digits at most keep every value below 2^63 (999999999999999999 is under
    // 9223372036854775807), so toLongLong cannot overflow; the pattern also excludes signs and
    // blanks.
    static const QRegularExpression Digits(QStringLiteral("^[0-9]{1,18}$"));
    if (!Digits.match(QString::fromLatin1(text)).hasMatch())
        return false;
    value = text.toLongLong();
    return true;
}

// Any Base64 error or a decoded length other than expectedSize yields an empty array, which
// callers take as invalid.
QByteArray FromBase64(const QByteArray& text, qsizetype expectedSize)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedSize)
        return {};
    return decoded.decoded;
}

QByteArray Sha256Hex(const QByteArray& bytes)
{
    return TSha256::HexOf(bytes);
}

// Walks the lines in their fixed order; every failure names the line or what is missing.
class TSignatureParser
{
public:
    // FBytes is only a reference, so the parser must not outlive bytes; ParseSignedPublication
    // builds and uses it within one expression.
    explicit TSignatureParser(const QByteArray& bytes) : FBytes(bytes)
    {
        FLines = bytes.split('\n');
        // split leaves an empty last element after a final LF ("a\nb\n" gives "a", "b", ""), which
        // would otherwise count as an extra line after the signature.
        if (bytes.endsWith('\n'))
            FLines.removeLast();
    }

    QString Parse(TSignedPublication& publication);

private:
    bool Take(const QByteArray& keyword, QByteArray& value);
    QString Missing(const QByteArray& keyword) const;
    QString Invalid(int lineNumber = 0) const;
    QString ParseHeader(TSignedPublication& publication);
    QString ParseManifestLine(TSignedPublication& publication);
    QString ParseFiles(TSignedPublication& publication);
    QString ParseSignature(TSignedPublication& publication);

    const QByteArray& FBytes;
    QList<QByteArray> FLines;
    int FNext = 0;         // index of the next line
    qsizetype FOffset = 0; // where the next line starts in FBytes
};

// The keyword must be followed by one blank; on success the value is the rest of the line and both
// the line index and the byte offset move past it.
bool TSignatureParser::Take(const QByteArray& keyword, QByteArray& value)
{
    if (FNext >= FLines.size() || !FLines.at(FNext).startsWith(keyword + ' '))
        return false;
    value = FLines.at(FNext).mid(keyword.size() + 1);
    // The offset grows by the line's length plus its LF: after a 10-byte first line and a 52-byte
    // key line it stands at 64.
    FOffset += FLines.at(FNext).size() + 1;
    ++FNext;
    return true;
}

QString TSignatureParser::Missing(const QByteArray& keyword) const
{
    return SafeFormat(_("manca la riga \"%s\""), {QString::fromLatin1(keyword)});
}

// By default the line just taken.
QString TSignatureParser::Invalid(int lineNumber) const
{
    return SafeFormat(_("riga %s non valida"),
                      {QString::number(lineNumber > 0 ? lineNumber : FNext)});
}

QString TSignatureParser::ParseHeader(TSignedPublication& publication)
{
    QByteArray value;
    if (FLines.isEmpty() || FLines.first() != MagicLine)
        return _("formato sconosciuto");
    // The first line is consumed by hand because it has no keyword-value shape that Take could
    // match.
    FOffset = FLines.first().size() + 1;
    FNext = 1;
    if (!Take(KeyKeyword, value))
        return Missing(KeyKeyword);
    publication.PublicKey = FromBase64(value, Ed25519PublicKeySize);
    if (publication.PublicKey.isEmpty())
        return Invalid();
    qint64 serial = 0;
    if (!Take(SerialKeyword, value))
        return Missing(SerialKeyword);
    if (!ReadCount(value, serial))
        return Invalid();
    publication.Serial = quint64(serial);
    if (!Take(IssuedKeyword, value))
        return Missing(IssuedKeyword);
    publication.IssuedUtc = UtcSecondsFromText(QString::fromLatin1(value));
    if (publication.IssuedUtc < 0)
        return Invalid();
    if (!Take(ExpiresKeyword, value))
        return Missing(ExpiresKeyword);
    publication.ExpiresUtc = UtcSecondsFromText(QString::fromLatin1(value));
    // Expiry must come strictly after issue; an unreadable expiry gives -1, which is below any
    // accepted issue time and so is refused here too.
    if (publication.ExpiresUtc <= publication.IssuedUtc)
        return Invalid();
    return {};
}

QString TSignatureParser::ParseManifestLine(TSignedPublication& publication)
{
    QByteArray value;
    if (!Take(ManifestKeyword, value))
        return Missing(ManifestKeyword);
    // Exactly two fields separated by a single blank; a doubled blank produces an empty part and
    // fails.
    const QList<QByteArray> parts = value.split(' ');
    if (parts.size() != 2 || !ReadCount(parts.at(0), publication.ManifestSize) ||
        !IsSha256Hex(parts.at(1)))
        return Invalid();
    publication.ManifestSha256 = parts.at(1);
    return {};
}

QString TSignatureParser::ParseFiles(TSignedPublication& publication)
{
    QByteArray value;
    // A set keeps the duplicate check constant-time per line, where searching Files would grow
    // quadratically.
    QSet<QString> names; // a publication may list tens of thousands of files
    while (Take(FileKeyword, value)) {
        const QList<QByteArray> parts = value.split(' ');
        TSignedFile file;
        // At least four parts, because the name may itself contain blanks; the name is then cut
        // from value rather than taken from parts.
        if (parts.size() < 4 || !ReadCount(parts.at(0), file.CompressedSize) ||
            !ReadCount(parts.at(1), file.Size) || !IsSha256Hex(parts.at(2)))
            return Invalid();
        file.Sha256 = parts.at(2);
        // The three fields plus their three blanks: sizes "10" and "20" with a 64-digit hash put
        // the name at 2 + 2 + 64 + 3 = 71.
        const qsizetype nameStart =
            parts.at(0).size() + parts.at(1).size() + parts.at(2).size() + 3;
        const QString name = QString::fromUtf8(value.mid(nameStart));
        // Re-encoding must reproduce the bytes, which refuses invalid UTF-8; an empty name is
        // refused too.
        if (name.isEmpty() || name.toUtf8() != value.mid(nameStart))
            return Invalid();
        if (names.contains(name))
            return SafeFormat(_("il file \"%s\" è elencato due volte"), {name});
        names.insert(name);
        publication.Files.append({name, file});
    }
    return {};
}

QString TSignatureParser::ParseSignature(TSignedPublication& publication)
{
    // Captured before Take moves the offset past the signature line, so the signed bytes end right
    // before it.
    const qsizetype signedLength = FOffset;
    QByteArray value;
    if (!Take(SignatureKeyword, value))
        return Missing(SignatureKeyword);
    publication.Signature = FromBase64(value, Ed25519SignatureSize);
    if (publication.Signature.isEmpty())
        return Invalid();
    // The signature must be the last line; a trailing extra line is reported by its 1-based
    // number, FNext + 1.
    if (FNext != FLines.size())
        return Invalid(FNext + 1);
    publication.SignedBytes = FBytes.left(signedLength);
    return {};
}

QString TSignatureParser::Parse(TSignedPublication& publication)
{
    // Any CR anywhere makes the whole file unreadable, before the lines are examined.
    if (FBytes.contains('\r'))
        return _("formato sconosciuto");
    QString error = ParseHeader(publication);
    if (error.isEmpty())
        error = ParseManifestLine(publication);
    if (error.isEmpty())
        error = ParseFiles(publication);
    if (error.isEmpty())
        error = ParseSignature(publication);
    return error;
}

TPublicationCheck Refused(TPublicationCheck::TStatus status, const QString& message)
{
    TPublicationCheck check;
    check.Status = status;
    check.Message = message;
    return check;
}

} // namespace

QByteArray SignedPublicationBody(const TSignedPublication& publication)
{
    QByteArray body = MagicLine + '\n';
    body += Line(KeyKeyword, publication.PublicKey.toBase64());
    body += Line(SerialKeyword, QByteArray::number(publication.Serial));
    body += Line(IssuedKeyword, UtcTextFromSeconds(publication.IssuedUtc).toLatin1());
    body += Line(ExpiresKeyword, UtcTextFromSeconds(publication.ExpiresUtc).toLatin1());
    body += Line(ManifestKeyword,
                 QByteArray::number(publication.ManifestSize) + ' ' + publication.ManifestSha256);
    for (const auto& [name, file] : publication.Files) {
        body += Line(FileKeyword, QByteArray::number(file.CompressedSize) + ' ' +
                                      QByteArray::number(file.Size) + ' ' + file.Sha256 + ' ' +
                                      name.toUtf8());
    }
    return body;
}

QByteArray SignedPublicationText(const QByteArray& body, const QByteArray& signature)
{
    return body + Line(SignatureKeyword, signature.toBase64());
}

QString ParseSignedPublication(const QByteArray& bytes, TSignedPublication& publication)
{
    // Reset first, so that on failure the caller sees only what this parse filled in, never fields
    // from an earlier value.
    publication = TSignedPublication();
    return TSignatureParser(bytes).Parse(publication);
}

qint64 UtcSecondsNow()
{
    // The UTC offset in seconds is divided by 86400, putting it in the day unit of Now() before
    // subtracting; dividing by 1000 turns the milliseconds into whole seconds.
    return UnixMSecsFromDateTime(Now() - CurrentUtcOffsetSeconds() / 86400.0) / 1000;
}

qint64 UtcSecondsFromText(const QString& text)
{
    static const QRegularExpression Form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})Z$"));
    const QRegularExpressionMatch match = Form.match(text);
    if (!match.hasMatch())
        return -1;
    const auto part = [&](int n) { return match.captured(n).toInt(); };
    const QDate date(part(1), part(2), part(3));
    const QTime time(part(4), part(5), part(6));
    // The pattern accepts any digits, so QDate and QTime validity is what refuses a month 13 or an
    // hour 24.
    if (!date.isValid() || !time.isValid())
        return -1;
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
}

QString UtcTextFromSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

bool ParseTrustedKeys(const QString& text, QList<QByteArray>& keys, QString& bad)
{
    keys.clear();
    static const QRegularExpression Separators(QStringLiteral("[;,]"));
    for (const QString& part : text.split(Separators)) {
        const QString key = part.trimmed();
        if (key.isEmpty())
            continue;
        const QByteArray raw = FromBase64(key.toLatin1(), Ed25519PublicKeySize);
        // The text must be exactly the canonical Base64 of the decoded key, so any other spelling
        // of the same bytes is refused rather than silently accepted.
        if (raw.isEmpty() || key.toLatin1() != raw.toBase64()) {
            bad = key;
            keys.clear();
            return false;
        }
        // A key listed twice is kept once.
        if (!keys.contains(raw))
            keys << raw;
    }
    return true;
}

TPublicationCheck CheckSignedPublication(const QByteArray& signatureFile,
                                         const QList<QByteArray>& trustedKeys, qint64 nowUtc,
                                         quint64 acceptedSerial)
{
    using TStatus = TPublicationCheck::TStatus;
    TSignedPublication publication;
    const QString error = ParseSignedPublication(signatureFile, publication);
    if (!error.isEmpty())
        return Refused(TStatus::Unreadable,
                       SafeFormat(_("La firma dell'elenco non è leggibile (%s)."), {error}));
    // The key is checked against the configured ones before the costlier signature verification,
    // and the message names the unknown key in Base64.
    if (!trustedKeys.contains(publication.PublicKey))
        return Refused(
            TStatus::UnknownKey,
            SafeFormat(_("La firma dell'elenco viene da una chiave non configurata (%s)."),
                       {QString::fromLatin1(publication.PublicKey.toBase64())}));
    // Verification covers SignedBytes, which is every byte before the signature line, exactly as
    // SignedPublicationBody writes them.
    if (!VerifyEd25519(publication.PublicKey, publication.SignedBytes, publication.Signature))
        return Refused(TStatus::BadSignature, _("La firma dell'elenco non è valida."));
    // At exactly ExpiresUtc the publication already counts as expired.
    if (nowUtc >= publication.ExpiresUtc)
        return Refused(TStatus::Expired,
                       SafeFormat(_("La firma dell'elenco è scaduta il %s (UTC)."),
                                  {UtcTextFromSeconds(publication.ExpiresUtc)}));
    // An equal serial is accepted, so the publication already accepted passes the check again.
    if (publication.Serial < acceptedSerial)
        return Refused(
            TStatus::OlderSerial,
            SafeFormat(_("La firma dell'elenco ha il numero di serie %s, più basso del "
                         "%s già accettato."),
                       {QString::number(publication.Serial), QString::number(acceptedSerial)}));
    TPublicationCheck check;
    check.Status = TStatus::Ok;
    check.Publication = publication;
    return check;
}

bool ManifestMatches(const TSignedPublication& publication, const QByteArray& manifest)
{
    // The cheap size comparison comes first; the hash is computed only for a manifest of the
    // signed size.
    return manifest.size() == publication.ManifestSize &&
           Sha256Hex(manifest) == publication.ManifestSha256;
}
