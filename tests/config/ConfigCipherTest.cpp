/*
 * Tests the CRIPT2 configuration cipher from both sides. They check round trips through
 * EncryptConfigValue and DecryptConfigValue, refusal of texts the format cannot carry, and
 * pass-through of values without the prefix. Known answers pin the key, code page and framing. A
 * local Encipher rebuilds the format step by step, so that plain texts that break the rules can
 * still be fed to the decrypter. EncipherToolTest runs the separate encipher program with the
 * secret on standard input and checks that the secret never shows on either output stream.
 */
#include "config/ConfigCipher.h"

#include "base/TextCodec.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The enciphering written out from its definition, so that values whose plain text breaks
// the rules (no tab, odd digits) can be built and the built-in key stays pinned.
QString Encipher(const QByteArray& plain)
{
    QByteArray enciphered;
    // The running key starts at 61, and only its second byte (key >> 8) is mixed in. The first
    // byte therefore goes out unchanged: (61 >> 8) & 0xFF is 0. After an 'x' (120) the key becomes
    // (61 + 120) * 47 + 8123 = 16630, so the next byte is XORed with 16630 >> 8 = 64.
    quint32 key = 61;
    for (const char byte : plain) {
        const auto out =
            static_cast<unsigned char>(static_cast<unsigned char>(byte) ^ ((key >> 8) & 0xFF));
        enciphered += static_cast<char>(out);
        // The key feeds back the enciphered byte, not the plain one, so a reader can rebuild the
        // same key sequence from what it reads. quint32 wraps around on overflow.
        key = (key + out) * 47 + 8123;
    }
    // Base64 makes the bytes printable. Each Base64 character is then XORed with '#' at even
    // positions and '7' at odd ones.
    const QByteArray base64 = enciphered.toBase64();
    QString hex = QStringLiteral("CRIPT2:");
    for (qsizetype i = 0; i < base64.size(); ++i) {
        const int value = static_cast<unsigned char>(base64[i]) ^ (i % 2 == 0 ? '#' : '7');
        // Padding to two digits keeps every character at exactly two hex digits. For example, 0x0A
        // becomes "0A", not "A", so a reader can split the text in pairs.
        hex += QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return hex;
}

TEST(ConfigCipherTest, EncipheredTextsComeBackWhole)
{
    // The texts cover the empty string, Windows-1252 letters including the euro sign, blanks at
    // both ends, shell-like punctuation and a long repeated text.
    const QStringList texts = {QString(),
                               QStringLiteral("password"),
                               QStringLiteral("àèéìòù ÀÈ € ß"),
                               QStringLiteral("  blanks  around  "),
                               QStringLiteral("--transfers 4 --key=\"a;b\" 100%"),
                               QString(300, QLatin1Char('z'))};
    for (const QString& text : texts) {
        const QString enciphered = EncryptConfigValue(text);
        EXPECT_TRUE(enciphered.startsWith(QLatin1String("CRIPT2:"))) << text.toStdString();
        EXPECT_EQ(DecryptConfigValue(enciphered), text) << text.toStdString();
        // Lower-case hex digits after the prefix must decode the same as upper-case ones.
        EXPECT_EQ(DecryptConfigValue(enciphered.toLower()), text) << "lower-case value";
        EXPECT_NE(EncryptConfigValue(text), enciphered) << "filler differs at every call";
    }
}

TEST(ConfigCipherTest, TextsThatCannotBeCarriedAreRefused)
{
    // A tab ends the plain text inside the format, so a value holding one cannot be carried. Line
    // ends are refused too, and so is a letter that Windows-1252 has no byte for. Each of these
    // gives an empty result.
    for (const QString& text :
         {QStringLiteral("a\tb"), QStringLiteral("\t"), QStringLiteral("line\nend"),
          QStringLiteral("cr\r"), QStringLiteral("Łódź")})
        EXPECT_EQ(EncryptConfigValue(text), QString()) << text.toStdString();
}

TEST(ConfigCipherTest, ValuesWithoutThePrefixAreUnchanged)
{
    // Only the exact prefix "CRIPT2:" at the very start triggers decryption. A missing colon,
    // another number or a leading blank leaves the value as given.
    for (const QString& value : {QString(), QStringLiteral("plain"), QStringLiteral("CRIPT2"),
                                 QStringLiteral("CRIPT3:0A0B"), QStringLiteral(" CRIPT2:0A0B")})
        EXPECT_EQ(DecryptConfigValue(value), value) << value.toStdString();
}

TEST(ConfigCipherTest, BuiltInKeyReadsValuesMadeByTheDefinition)
{
    // The plain-text layout these cases rely on is two filler characters, the value, a tab and an
    // optional tail. Decryption drops the filler and everything from the first tab on.
    EXPECT_EQ(DecryptConfigValue(Encipher("xySegreto\tpad")), QStringLiteral("Segreto"));
    EXPECT_EQ(DecryptConfigValue(Encipher("xyperch\xE9\t")), QStringLiteral("perché"));
    // Only the text before the first tab comes back; later tabs and fields are ignored.
    EXPECT_EQ(DecryptConfigValue(Encipher("xyfirst\tsecond\tthird")), QStringLiteral("first"));
    // A trailing lone hex digit, giving an odd count, is ignored rather than refused.
    EXPECT_EQ(DecryptConfigValue(Encipher("xyodd\t") + QLatin1Char('F')), QStringLiteral("odd"));
}

// Worked out apart from this program, from the definition (Windows-1252 bytes, the running key
// from 61, times 47 plus 8123, Base64, then each character's code exclusive-or "#" or "7" in
// upper-case hex): a change of key, code page or framing changes these texts.
TEST(ConfigCipherTest, KnownAnswersInBothDirections)
{
    // EncryptConfigValueWith takes the filler and tail from the caller instead of drawing them at
    // random, so its output can be compared with fixed texts. The third case shows that an empty
    // value with a six-character tail is accepted.
    const struct
    {
        QString Plain, Filler, Tail, Enciphered;
    } cases[] = {
        {QStringLiteral("Segreto"), QStringLiteral("xy"), QStringLiteral("pad"),
         QStringLiteral("CRIPT2:46734F726600745B537B4754527C6B655A761E0A")},
        {QStringLiteral("perché €"), QStringLiteral("Q!"), QString(),
         QStringLiteral("CRIPT2:76654A4054666D5D6A6161476D6F400A")},
        {QString(), QStringLiteral("~~"), QStringLiteral("123456"),
         QStringLiteral("CRIPT2:455D5B746A6F6464115E6D46")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncryptConfigValueWith(c.Plain, c.Filler, c.Tail), c.Enciphered)
            << c.Plain.toStdString();
        EXPECT_EQ(DecryptConfigValue(c.Enciphered), c.Plain) << c.Enciphered.toStdString();
    }
}

TEST(ConfigCipherTest, GivenPartsMustHaveTheShapeOfTheRandomOnes)
{
    // Given parts are held to the shape of random ones: the filler must be exactly two characters,
    // and the tail must not hold a tab. A six-character tail is accepted above, but seven is
    // refused. Each case must give an empty result.
    const struct
    {
        QString Filler, Tail;
        const char* Why;
    } cases[] = {
        {QStringLiteral("x"), QString(), "filler of one character"},
        {QStringLiteral("xyz"), QString(), "filler of three characters"},
        {QStringLiteral("xy"), QStringLiteral("1234567"), "tail of seven characters"},
        {QStringLiteral("xy"), QStringLiteral("a\tb"), "tab in the tail"},
        {QStringLiteral("x\n"), QString(), "line end in the filler"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncryptConfigValueWith(QStringLiteral("segreto"), c.Filler, c.Tail), QString())
            << c.Why;
}

TEST(ConfigCipherTest, BadValuesGiveEmptyTextAndATrace)
{
    // The bad values are derived from a valid one. Cutting the last hex pair removes one Base64
    // character, so the length is no longer a multiple of 4.
    const QString good = Encipher("xygood\t");
    const std::vector<std::pair<QString, const char*>> cases = {
        {QStringLiteral("CRIPT2:ZZZZZZZZ"), "not hexadecimal"},
        {good.left(good.size() - 2) + QStringLiteral("G1"), "one pair not hexadecimal"},
        {good.left(good.size() - 2), "Base64 length not a multiple of 4"},
        {QStringLiteral("CRIPT2:%%%%%%%%"), "not hexadecimal at all"},
        {Encipher("xyno tab here"), "no tab in the plain text"},
        {Encipher("x"), "shorter than the filler"},
        {QStringLiteral("CRIPT2:"), "nothing after the prefix"},
    };
    for (const auto& [value, why] : cases) {
        // A fresh capture for each case, so that exactly one trace line, marked "** ", is expected
        // per bad value.
        const TTraceCapture trace;
        EXPECT_EQ(DecryptConfigValue(value), QString()) << why;
        ASSERT_EQ(trace.Lines().size(), 1) << why;
        EXPECT_TRUE(trace.Lines().first().startsWith(QLatin1String("** "))) << why;
    }
}

// The test program depends on the tool's target, so the tool is always built first.
class EncipherToolTest : public ::testing::Test
{
protected:
    // Fails early when the tool is not there, instead of inside Run with a confusing exit code.
    void SetUp() override { ASSERT_TRUE(QFileInfo(ToolPath()).isExecutable()); }
    static QString ToolPath() { return QStringLiteral(COVASTRO_ENCIPHER_TOOL); }
    // Exit code, standard output and standard error of one run.
    static std::tuple<int, QString, QString> Run(const QByteArray& input)
    {
        QProcess process;
        process.start(ToolPath(), {});
        // The secret goes in on standard input, never as an argument. Closing the write channel
        // gives the tool end-of-input, so waitForFinished does not wait out its 30 seconds.
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
};

TEST_F(EncipherToolTest, PrintsTheEncipheredFormWithoutEchoingTheText)
{
    const auto [code, out, err] = Run(QStringLiteral("Pàssword segreta\n").toUtf8());
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(out.startsWith(QLatin1String("CRIPT2:")));
    // The printed line ends with a line break, which is trimmed off before the value is decrypted
    // back.
    EXPECT_EQ(DecryptConfigValue(out.trimmed()), QStringLiteral("Pàssword segreta"));
    EXPECT_FALSE(out.contains(QLatin1String("segreta")));
    EXPECT_FALSE(err.contains(QLatin1String("segreta")));
}

TEST_F(EncipherToolTest, RefusesATextItCannotCarry)
{
    // A tab cannot be carried (see TextsThatCannotBeCarriedAreRefused), so the tool must fail,
    // print nothing on standard output, and keep the text out of its error message.
    const auto [code, out, err] = Run("segreto\tcon tab\n");
    EXPECT_NE(code, 0);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(err.contains(QLatin1String("segreto")));
}

} // namespace
