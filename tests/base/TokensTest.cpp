/*
 * Checks the token helpers, which cut a text into maximal runs of characters outside a delimiter
 * set built by MakeCharSet. They cover how the Nth token is found, its 1-based start, the token
 * count and exact whole-token search. Runs of delimiters act as one, and delimiters at the edges
 * make no empty tokens.
 */
#include "base/Tokens.h"

#include <gtest/gtest.h>

namespace {

QString U(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Start is the 1-based position of the token in Text, or 0 when there is no Nth token.
struct TTokenCase
{
    const char16_t* Text;
    const char16_t* Delimiters;
    int N;
    const char16_t* Token;
    int Start;
};

} // namespace

TEST(Tokens, ExtractsTheNthMaximalRunOfNonDelimiters)
{
    // In "\ta\t\tb", 'a' is at position 2 and 'b' at 5, because the two tabs between them count as
    // one. N of 0, below 0 or past the last token gives "" and 0. With an empty delimiter set the
    // whole text is token 1.
    const TTokenCase cases[] = {
        {u"\ta\t\tb", u"\t", 1, u"a", 2},
        {u"\ta\t\tb", u"\t", 2, u"b", 5},
        {u"\ta\t\tb", u"\t", 3, u"", 0},
        {u"a\t\tb\t", u"\t", 2, u"b", 4},
        {u"a\t\tb\t", u"\t", 3, u"", 0},
        {u"a\tb", u"\t", 0, u"", 0},
        {u"a\tb", u"\t", -1, u"", 0},
        {u"", u"\t", 1, u"", 0},
        {u"\t\t\t", u"\t", 1, u"", 0},
        {u"  alpha, beta;;gamma ", u" ,;", 3, u"gamma", 16},
        {u"  alpha, beta;;gamma ", u" ,;", 2, u"beta", 10},
        {u"no delimiters here", u"", 1, u"no delimiters here", 1},
        {u"word", u"\t", 1, u"word", 1},
        // Control characters work as delimiters like any other code.
        {u"x\x01y\x01\x01z", u"\x01", 3, u"z", 6},
        // 8-bit codes beyond ASCII can be members.
        {u"caf\u00e9\u00e9au\u00e9lait", u"\u00e9", 2, u"au", 6},
    };
    for (const TTokenCase& c : cases) {
        const TCharSet delimiters = MakeCharSet(U(c.Delimiters));
        const QString text = U(c.Text);
        EXPECT_EQ(ExtractToken(c.N, text, delimiters), U(c.Token)) << text.toStdString() << c.N;
        EXPECT_EQ(TokenStart(c.N, text, delimiters), c.Start) << text.toStdString() << c.N;
    }
}

// Leading and trailing tabs add no tokens, and a text of tabs only has none.
TEST(Tokens, CountsTokensWithoutEmptyOnes)
{
    const struct
    {
        const char16_t* Text;
        int Count;
    } cases[] = {
        {u"", 0},         {u"\t\t\t", 0},   {u"a", 1},
        {u"\ta\t\tb", 2}, {u"a\t\tb\t", 2}, {u"\ta\tb\tc\t", 3},
    };
    const TCharSet tab = MakeCharSet(u"\t");
    for (const auto& c : cases)
        EXPECT_EQ(CountTokens(U(c.Text), tab), c.Count) << QString(U(c.Text)).toStdString();
}

TEST(Tokens, CharactersAboveCode255AreNeverDelimiters)
{
    // U+0120 and U+20AC would collide with the blank and other codes if cut to 8 bits.
    const TCharSet set = MakeCharSet(u"\u20ac \u0120");
    // Of the three characters given, only the blank enters the set.
    EXPECT_EQ(set.count(), 1u);
    EXPECT_FALSE(IsInCharSet(QChar(0x0120), set));
    EXPECT_FALSE(IsInCharSet(QChar(0x20AC), set));
    EXPECT_TRUE(IsInCharSet(QLatin1Char(' '), set));
    // With only the blank as a delimiter, this text splits into just two tokens, and U+0120 and €
    // stay inside them.
    const QString text = U(u"a\u0120b \u20acc");
    EXPECT_EQ(CountTokens(text, set), 2);
    EXPECT_EQ(ExtractToken(1, text, set), U(u"a\u0120b"));
    EXPECT_EQ(ExtractToken(2, text, set), U(u"\u20acc"));
}

// Matching is case-sensitive and covers whole tokens only. An empty word never matches, and
// neither does a word holding a delimiter, even when the text has those characters side by side.
TEST(Tokens, ContainsTokenComparesWholeTokensExactly)
{
    const TCharSet delimiters = MakeCharSet(u" ;");
    const QString text = QStringLiteral("  alpha;beta  gamma;");
    const struct
    {
        const char16_t* Word;
        bool Expected;
    } cases[] = {
        {u"alpha", true}, {u"beta", true}, {u"gamma", true},        {u"GAMMA", false},
        {u"alp", false},  {u"", false},    {u"beta  gamma", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContainsToken(U(c.Word), text, delimiters), c.Expected)
            << QString(U(c.Word)).toStdString();
    EXPECT_FALSE(ContainsToken(QStringLiteral("x"), QStringLiteral(" ;; "), delimiters));
    EXPECT_FALSE(ContainsToken(QStringLiteral("x"), QString(), delimiters));
}

TEST(Tokens, LongTextsKeepTheirCountsAndPositions)
{
    const int count = 100000;
    // 99999 "x;" pieces then "last;;": the trailing ";;" adds no token, so there are 100000.
    // "last" starts at 2 × 99999 + 1 = 199999.
    const QString text = QStringLiteral("x;").repeated(count - 1) + QStringLiteral("last;;");
    const TCharSet semicolon = MakeCharSet(u";");
    EXPECT_EQ(CountTokens(text, semicolon), count);
    EXPECT_EQ(ExtractToken(count, text, semicolon), QStringLiteral("last"));
    EXPECT_EQ(TokenStart(count, text, semicolon), 2 * (count - 1) + 1);
    EXPECT_EQ(ExtractToken(count + 1, text, semicolon), QString());
    EXPECT_TRUE(ContainsToken(QStringLiteral("last"), text, semicolon));
}
