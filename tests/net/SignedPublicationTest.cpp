/*
 * Tests the signed publication format end to end. Each test gets two fresh key pairs: Sample fills
 * a publication under a signer's public key, Signed turns it into text signed with a private key,
 * and Valid does both for Key. CheckSignedPublication must read that text back, verify it against
 * a list of trusted keys, and compare it with a manifest. It must also refuse malformed, tampered,
 * expired, older-serial or unknown-key text with a matching status and message. Further tests
 * cover the parsing of trusted key lists and the one strict UTC time form.
 */
#include "net/SignedPublication.h"
#include "net/Ed25519.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <functional>

namespace {

using TStatus = TPublicationCheck::TStatus;

// Begins with the UTF-8 byte order mark and ends lines with CR LF. Checks use only its size, its
// SHA-256 and a one-byte change near its end.
const QByteArray Manifest = "\xEF\xBB\xBF"
                            "20240301\t- Aggiornamenti Palvorex -\r\n"
                            "sub\\R&amp;D.dll\t20240101\t120000\tABCD\r\n";
// Expires lies 30 × 86400 = 2592000 seconds later, which is 2024-04-04T14:07:09Z as the scadenza
// line must show.
constexpr qint64 Issued = 1709647629; // 2024-03-05T14:07:09Z
constexpr qint64 Expires = Issued + 30 * 86400;
// Used both as the serial the sample carries and as the default serial already accepted. A check
// passes when the file's serial is not lower than the accepted one.
constexpr quint64 Serial = 7;

// Gives lower-case hex. The "upper-case digest" case shows that only this case form is read back.
QByteArray Sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

class SignedPublicationTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture for every test, so each test signs with keys of its own.
    TEd25519KeyPair Key = GenerateEd25519KeyPair();
    TEd25519KeyPair Other = GenerateEd25519KeyPair();

    // The file names keep a backslash, an ampersand entity, spaces and a non-ASCII letter, so the
    // tests show that names travel verbatim. The second file has size 0 and the digest of empty
    // bytes. TSignedFile lists the compressed size first, then the size.
    TSignedPublication Sample(const TEd25519KeyPair& signer) const
    {
        TSignedPublication publication;
        publication.PublicKey = signer.PublicKey;
        publication.Serial = Serial;
        publication.IssuedUtc = Issued;
        publication.ExpiresUtc = Expires;
        publication.ManifestSize = Manifest.size();
        publication.ManifestSha256 = Sha256Hex(Manifest);
        publication.Files.append(
            {QStringLiteral("sub\\R&amp;D.dll"), TSignedFile{27, 7, Sha256Hex("a nuovo")}});
        publication.Files.append(
            {QStringLiteral("con spazi è.txt"), TSignedFile{20, 0, Sha256Hex({})}});
        return publication;
    }
    // The file as the publisher writes it: body signed by signer's private key.
    QByteArray Signed(const TSignedPublication& publication, const TEd25519KeyPair& signer) const
    {
        // The body is built once, then both signed and embedded, so the signature covers exactly
        // the bytes the text carries. Passing different keys to Sample and Signed yields a file
        // that names one key but is signed by another.
        const QByteArray body = SignedPublicationBody(publication);
        return SignedPublicationText(body, SignEd25519(signer.PrivateKeyPem, body));
    }
    QByteArray Valid() const { return Signed(Sample(Key), Key); }
};

TEST_F(SignedPublicationTest, ASignedFileReadsBackAndVerifies)
{
    ASSERT_EQ(Key.PublicKey.size(), Ed25519PublicKeySize);
    ASSERT_NE(Key.PublicKey, Other.PublicKey);
    const QByteArray text = Valid();
    // Text layout: a version header, a chiave line with the base64 key, emessa and scadenza times,
    // file lines of "compressed size, size, digest, name" with raw UTF-8 names, and a final firma
    // line.
    EXPECT_TRUE(text.startsWith("covastro-firma 1\nchiave "));
    EXPECT_TRUE(text.contains("\nemessa 2024-03-05T14:07:09Z\nscadenza 2024-04-04T14:07:09Z\n"));
    EXPECT_TRUE(text.contains("\nfile 20 0 " + Sha256Hex({}) + " con spazi \xC3\xA8.txt\nfirma "));

    // Other comes first in the trusted list, so the check must find Key beyond the first entry.
    // Issued + 10 lies inside the validity period.
    const TPublicationCheck check =
        CheckSignedPublication(text, {Other.PublicKey, Key.PublicKey}, Issued + 10, Serial);
    ASSERT_TRUE(check.Ok()) << check.Message.toStdString();
    const TSignedPublication& read = check.Publication;
    EXPECT_EQ(read.Serial, Serial);
    EXPECT_EQ(read.IssuedUtc, Issued);
    EXPECT_EQ(read.ExpiresUtc, Expires);
    // SignedBytes must equal a freshly rebuilt body, so the check exposes exactly the bytes the
    // signature covered.
    EXPECT_EQ(read.SignedBytes, SignedPublicationBody(Sample(Key)));
    ASSERT_EQ(read.Files.size(), 2);
    EXPECT_EQ(read.Files.at(0).first, QStringLiteral("sub\\R&amp;D.dll"));
    EXPECT_EQ(read.Files.at(0).second.CompressedSize, 27);
    EXPECT_EQ(read.Files.at(0).second.Size, 7);
    EXPECT_EQ(read.Files.at(1).first, QStringLiteral("con spazi è.txt"));

    EXPECT_TRUE(ManifestMatches(read, Manifest));
    // The manifest ends in "ABCD\r\n", and index size − 4 is the 'C', so sameSize reads "ABED" at
    // an unchanged length. Only the digest can catch that change; the other inputs differ in size:
    // one byte more, one less, or empty.
    QByteArray sameSize = Manifest;
    sameSize[sameSize.size() - 4] = 'E';
    for (const QByteArray& other : {sameSize, Manifest + "x", Manifest.chopped(1), QByteArray()})
        EXPECT_FALSE(ManifestMatches(read, other)) << other.toStdString();
}

TEST_F(SignedPublicationTest, RefusesWhatIsMalformedTamperedStaleOrFromAnUnknownKey)
{
    // The expectation makes sure that each replacement really hits, so no case quietly tests the
    // unchanged valid text.
    const auto replaced = [this](const QByteArray& from, const QByteArray& to) {
        QByteArray text = Valid();
        EXPECT_TRUE(text.contains(from)) << from.toStdString();
        return text.replace(from, to);
    };
    // Dropping a line also breaks the signature, yet the cases expect Unreadable with the missing
    // keyword. That means parsing is reported before any signature check.
    const auto withoutLine = [this](const QByteArray& keyword) {
        QList<QByteArray> lines = Valid().split('\n');
        lines.removeIf([&](const QByteArray& line) { return line.startsWith(keyword + ' '); });
        return lines.join('\n');
    };
    // The changed publication is signed properly, so only a content rule can refuse it: an expiry
    // not after the issue, or a repeated name.
    const auto resigned = [this](const std::function<void(TSignedPublication&)>& change) {
        TSignedPublication publication = Sample(Key);
        change(publication);
        return Signed(publication, Key);
    };
    QByteArray flippedSignature = Valid();
    {
        // The 6 skips "firma ". Flipping the lowest bit of decoded byte 10 and re-encoding leaves
        // the rest of the text byte-identical.
        const qsizetype at = flippedSignature.lastIndexOf("firma ") + 6;
        QByteArray signature = QByteArray::fromBase64(flippedSignature.mid(at).trimmed());
        signature[10] = char(signature[10] ^ 1);
        flippedSignature = flippedSignature.left(at) + signature.toBase64() + '\n';
    }
    const QByteArray otherKeyLine = "chiave " + Other.PublicKey.toBase64();
    const QByteArray keyLine = "chiave " + Key.PublicKey.toBase64();
    const struct
    {
        const char* Case;
        QByteArray Text;
        TStatus Status;
        const char* Message;
        qint64 Now = Issued + 10;
        quint64 Accepted = Serial;
    } cases[] = {
        {"unknown version", replaced("covastro-firma 1\n", "covastro-firma 2\n"),
         TStatus::Unreadable, "(formato sconosciuto)"},
        {"CR LF line ends", Valid().replace("\n", "\r\n"), TStatus::Unreadable,
         "(formato sconosciuto)"},
        {"empty", QByteArray(), TStatus::Unreadable, "(formato sconosciuto)"},
        {"no serial", withoutLine("serie"), TStatus::Unreadable, "(manca la riga \"serie\")"},
        {"no manifest line", withoutLine("elenco"), TStatus::Unreadable,
         "(manca la riga \"elenco\")"},
        {"no signature", withoutLine("firma"), TStatus::Unreadable, "(manca la riga \"firma\")"},
        {"negative serial", replaced("\nserie 7\n", "\nserie -7\n"), TStatus::Unreadable,
         "(riga 3 non valida)"},
        {"upper-case digest", replaced(Sha256Hex("a nuovo"), Sha256Hex("a nuovo").toUpper()),
         TStatus::Unreadable, "(riga 7 non valida)"},
        {"file line without name", replaced(" sub\\R&amp;D.dll\n", "\n"), TStatus::Unreadable,
         "(riga 7 non valida)"},
        {"expiry before issue", resigned([](auto& p) { p.ExpiresUtc = p.IssuedUtc; }),
         TStatus::Unreadable, "(riga 5 non valida)"},
        {"a name twice", resigned([](auto& p) { p.Files.append(p.Files.first()); }),
         TStatus::Unreadable, "(il file \"sub\\R&amp;D.dll\" è elencato due volte)"},
        {"a line after the signature", Valid() + "file 1 1 " + Sha256Hex("x") + " x\n",
         TStatus::Unreadable, "(riga 10 non valida)"},
        {"tampered size", replaced("\nfile 27 7 ", "\nfile 27 8 "), TStatus::BadSignature,
         "La firma dell'elenco non è valida."},
        {"tampered serial", replaced("\nserie 7\n", "\nserie 8\n"), TStatus::BadSignature,
         "non è valida"},
        {"flipped signature bit", flippedSignature, TStatus::BadSignature, "non è valida"},
        {"signed by another key under this key's name", Signed(Sample(Key), Other),
         TStatus::BadSignature, "non è valida"},
        {"signed by a key not trusted", Signed(Sample(Other), Other), TStatus::UnknownKey,
         "viene da una chiave non configurata"},
        {"expired", Valid(), TStatus::Expired,
         "La firma dell'elenco è scaduta il 2024-04-04T14:07:09Z (UTC).", Expires},
        {"older than accepted", Valid(), TStatus::OlderSerial,
         "ha il numero di serie 7, più basso del 8 già accettato.", Issued, Serial + 1},
    };
    // Only Key is trusted here. A file that names Key but is signed by Other therefore fails as
    // BadSignature, while a file that names Other is UnknownKey.
    for (const auto& c : cases) {
        const TPublicationCheck check =
            CheckSignedPublication(c.Text, {Key.PublicKey}, c.Now, c.Accepted);
        EXPECT_EQ(check.Status, c.Status) << c.Case << ": " << check.Message.toStdString();
        EXPECT_TRUE(check.Message.contains(QString::fromUtf8(c.Message)))
            << c.Case << ": " << check.Message.toStdString();
    }
    // The line of the key names whichever key the file claims.
    EXPECT_TRUE(Signed(Sample(Other), Other).contains(otherKeyLine));
    EXPECT_TRUE(Valid().contains(keyLine));
    // One second before the expiry, with the same serial accepted, is still fine.
    EXPECT_TRUE(CheckSignedPublication(Valid(), {Key.PublicKey}, Expires - 1, Serial).Ok());
}

// Spaces around keys are trimmed, ',' and ';' both separate, and a trailing separator is ignored.
// A duplicate key counts once. An empty or blank text is valid with no keys. Any bad entry makes
// the whole parse fail with zero keys, even when a valid key came before it, and bad receives that
// entry as written. Thirty-three decoded bytes are refused, one more than an Ed25519 public key.
TEST_F(SignedPublicationTest, TrustedKeysAreOneOrMoreBase64KeysSeparatedBySemicolonOrComma)
{
    const QString k1 = QString::fromLatin1(Key.PublicKey.toBase64());
    const QString k2 = QString::fromLatin1(Other.PublicKey.toBase64());
    const struct
    {
        QString Text;
        bool Ok;
        int Count;
        QString Bad;
    } cases[] = {
        {QString(), true, 0, {}},
        {QStringLiteral("  "), true, 0, {}},
        {k1, true, 1, {}},
        {QStringLiteral(" ") + k1 + QStringLiteral(" ; ") + k2 + QStringLiteral(" "), true, 2, {}},
        {k1 + QLatin1Char(',') + k2 + QLatin1Char(';'), true, 2, {}},
        {k1 + QLatin1Char(';') + k1, true, 1, {}},
        {k1 + QStringLiteral(";chiave"), false, 0, QStringLiteral("chiave")},
        {k1.left(20), false, 0, k1.left(20)},
        {QString::fromLatin1(QByteArray(33, 'k').toBase64()), false, 0,
         QString::fromLatin1(QByteArray(33, 'k').toBase64())},
    };
    for (const auto& c : cases) {
        QList<QByteArray> keys;
        QString bad;
        EXPECT_EQ(ParseTrustedKeys(c.Text, keys, bad), c.Ok) << c.Text.toStdString();
        EXPECT_EQ(keys.size(), c.Count) << c.Text.toStdString();
        EXPECT_EQ(bad, c.Bad) << c.Text.toStdString();
    }
}

// -1 is the failure value. Only "YYYY-MM-DDTHH:MM:SSZ" is read: the T and the Z are required, each
// field needs its full digits, and impossible dates and hour 24 are refused.
TEST_F(SignedPublicationTest, UtcTimesAreWrittenAndReadInOneStrictForm)
{
    EXPECT_EQ(UtcTextFromSeconds(Issued), QStringLiteral("2024-03-05T14:07:09Z"));
    EXPECT_EQ(UtcSecondsFromText(QStringLiteral("2024-03-05T14:07:09Z")), Issued);
    for (const char* text : {"2024-03-05 14:07:09Z", "2024-03-05T14:07:09", "2024-02-30T00:00:00Z",
                             "2024-03-05T24:00:00Z", "2024-3-5T14:07:09Z", ""})
        EXPECT_EQ(UtcSecondsFromText(QString::fromLatin1(text)), -1) << text;
}

} // namespace
