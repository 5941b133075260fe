/*
 * Checks the text decoding helpers. A byte order mark picks UTF-8, UTF-16LE or UTF-16BE, and bytes
 * without one are Windows-1252. It also checks the ANSI round trip, line splitting on CR LF, CR
 * and LF, and one-pass decoding of XML character references.
 */
#include "base/TextCodec.h"
#include "base/XmlText.h"

#include <gtest/gtest.h>

// Without a mark, 0x80 becomes € and 0x96 becomes –. The UTF-16 rows need an explicit length
// because of their zero bytes. A bad UTF-8 byte becomes U+FFFD, and empty bytes give a null
// string.
TEST(TextCodec, ByteOrderMarkSelectsTheEncodingElseWindows1252)
{
    const struct
    {
        QByteArray Bytes;
        QString Expected;
    } cases[] = {
        {QByteArray("caff\xE8 \x80 \x96", 9), QStringLiteral(u"caffè € –")},
        {QByteArray("\xEF\xBB\xBF"
                    "caff\xC3\xA8"),
         QStringLiteral(u"caffè")},
        {QByteArray("\xFF\xFE"
                    "a\0\xE8\0",
                    6),
         QStringLiteral(u"aè")},
        {QByteArray("\xFE\xFF"
                    "\0a\0\xE8",
                    6),
         QStringLiteral(u"aè")},
        {QByteArray("\x81\x8D", 2), QString(QChar(0x81)) + QChar(0x8D)}, // undefined codes
        {QByteArray("\xEF\xBB\xBF"
                    "a\xFF"
                    "b"),
         QStringLiteral(u"a\uFFFDb")}, // bad UTF-8
        {QByteArray(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeText(c.Bytes), c.Expected) << c.Bytes.toHex().constData();
}

TEST(TextCodec, AnsiRoundTripsAndReplacesWhatItLacks)
{
    const QString text = QStringLiteral(u"àèìòù € ‰ Œ ÿ");
    EXPECT_EQ(DecodeAnsi(EncodeAnsi(text)), text);
    // A character that Windows-1252 cannot hold is written as '?'.
    EXPECT_EQ(EncodeAnsi(QStringLiteral(u"a\u4E2Db")), QByteArray("a?b"));
}

TEST(TextCodec, SplitsOnEveryKindOfLineEnd)
{
    EXPECT_EQ(SplitLines(QStringLiteral("a\r\nb\rc\nd")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                           QStringLiteral("d")}));
    // A final line end adds no empty line, yet a lone "\n" still yields one empty line, and an
    // empty text yields no lines at all.
    EXPECT_EQ(SplitLines(QStringLiteral("a\r\n\r\nb\r\n")),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    EXPECT_TRUE(SplitLines(QString()).isEmpty());
    EXPECT_EQ(SplitLines(QStringLiteral("\n")), QStringList{QString()});
}

// Only the five XML named entities and the decimal or hex forms &#…; and &#x…; are decoded. A
// reference with no ';', an unknown name, a code that is no character (0, a surrogate, above
// 0x10FFFF) or a malformed number stays as written. The result is not decoded again, so
// "&amp;amp;" gives "&amp;".
TEST(XmlText, DecodesNamedAndNumericReferences)
{
    const struct
    {
        const char16_t* Input;
        const char16_t* Expected;
    } cases[] = {
        {u"R&amp;D.txt", u"R&D.txt"},
        {u"&#65;&#x42;&#X43;", u"ABC"},
        {u"&lt;&gt;&apos;&quot;", u"<>'\""},
        {u"&#x1F600;", u"\U0001F600"},
        {u"a & b", u"a & b"},                                   // no reference
        {u"&amp", u"&amp"},                                     // unterminated
        {u"&nbsp;", u"&nbsp;"},                                 // not an XML entity
        {u"&#0;&#xD800;&#x110000;", u"&#0;&#xD800;&#x110000;"}, // no such character
        {u"&# 65;&#+65;&#6x;", u"&# 65;&#+65;&#6x;"},
        {u"&amp;amp;", u"&amp;"}, // decoded once
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeXmlCharacterReferences(QString::fromUtf16(c.Input)),
                  QString::fromUtf16(c.Expected));
    }
}
