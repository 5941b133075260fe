/*
 * Checks the string helpers in TextUtils: blank-aware joining, cutting at a character,
 * case-insensitive prefix, suffix and replace, character removal, quoting, truncation, %s
 * formatting, character classes, blank tests and locale collation. Most tests run in a fixture
 * that holds scoped format settings and a scoped default locale. The blank tests read the date
 * separator from the format settings, and LocaleCompareText follows the default locale.
 */
#include "base/TextUtils.h"

#include "support/ScopedLocale.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

QString U(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// The two members are constructed before each test body, in declaration order, and destroyed after
// it.
class TextUtils : public ::testing::Test
{
protected:
    TScopedFormatSettings FItalian;
    TScopedDefaultLocale FItalianCollation;
};

// One input and its expected output.
struct TTextCase
{
    const char16_t* Text;
    const char16_t* Expected;
};

} // namespace

// An item made only of blanks, tabs, CR or LF is not added. An empty list takes the item with no
// separator in front of it.
TEST_F(TextUtils, AppendWithSeparatorSkipsBlankItems)
{
    const struct
    {
        const char16_t* List;
        const char16_t* Item;
        const char16_t* Expected;
    } cases[] = {
        {u"", u"a", u"a"},
        {u"a", u"b", u"a, b"},
        {u"a", u"  ", u"a"},
        {u"a", u"\t\r\n", u"a"},
        {u"", u"", u""},
        // The item goes in as it is, blanks and all.
        {u"a", u" b ", u"a,  b "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppendWithSeparator(U(c.List), U(c.Item), QStringLiteral(", ")), U(c.Expected))
            << U(c.Item).toStdString();
}

// Both halves split at the first '='. When there is no '=' at all, both are empty, not the whole
// text.
TEST_F(TextUtils, TextBeforeAndAfterTheFirstOccurrence)
{
    const struct
    {
        const char16_t* Text;
        const char16_t* Before;
        const char16_t* After;
    } cases[] = {
        {u"key=value", u"key", u"value"}, {u"a=b=c", u"a", u"b=c"}, {u"abc=", u"abc", u""},
        {u"=abc", u"", u"abc"},           {u"abc", u"", u""},       {u"", u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextBefore(U(c.Text), QLatin1Char('=')), U(c.Before)) << U(c.Text).toStdString();
        EXPECT_EQ(TextAfter(U(c.Text), QLatin1Char('=')), U(c.After)) << U(c.Text).toStdString();
    }
}

// An empty part matches every text, even an empty one. Case folding also covers accented letters,
// so "à" matches "À".
TEST_F(TextUtils, StartsAndEndsTextIgnoreCase)
{
    const struct
    {
        const char16_t* Text;
        const char16_t* Part;
        bool Starts;
        bool Ends;
    } cases[] = {
        {u"Kvr_Allinea1.sh", u"kvr_", true, false},
        {u"file.GZIP", u".gzip", false, true},
        {u"abc", u"", true, true},
        {u"", u"", true, true},
        {u"gzip", u".gzip", false, false},
        {u"ab", u"abc", false, false},
        {u"\u00c0bc\u00c8", u"\u00e0B", true, false},
        {u"\u00c0bc\u00c8", u"C\u00e8", false, true},
        {u"abc", u"abd", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartsText(U(c.Text), U(c.Part)), c.Starts) << U(c.Part).toStdString();
        EXPECT_EQ(EndsText(U(c.Text), U(c.Part)), c.Ends) << U(c.Part).toStdString();
    }
}

// Matching ignores case, and scanning resumes after each inserted text, so "aaa" with a → aa gives
// six a's and does not loop. An empty Old leaves the text as it is.
TEST_F(TextUtils, ReplaceTextAllNeverRescansReplacements)
{
    const struct
    {
        const char16_t* Text;
        const char16_t* Old;
        const char16_t* New;
        const char16_t* Expected;
    } cases[] = {
        {u"http:\\\\host\\a\\b", u"\\", u"/", u"http://host/a/b"},
        {u"AbcABCabc", u"abc", u"x", u"xxx"},
        {u"aaa", u"a", u"aa", u"aaaaaa"},
        {u"xXx", u"x", u"X", u"XXX"},
        {u"abc", u"", u"x", u"abc"},
        {u"Hello", u"l", u"", u"Heo"},
        {u"", u"a", u"b", u""},
        {u"\u00c0 \u00e0", u"\u00e0", u"a", u"a a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceTextAll(U(c.Text), U(c.Old), U(c.New)), U(c.Expected))
            << U(c.Text).toStdString();
}

// Characters above 255, such as € (U+20AC) and U+0120, are matched by their full code. An empty
// list changes nothing.
TEST_F(TextUtils, CharacterListsHoldAnyCode)
{
    EXPECT_EQ(RemoveChars(QStringLiteral("a-b_c"), QStringLiteral("-_")), QStringLiteral("abc"));
    EXPECT_EQ(RemoveChars(U(u"5\u20ac \u0120x"), U(u"\u20ac\u0120")), QStringLiteral("5 x"));
    EXPECT_EQ(RemoveChars(QStringLiteral("abc"), QString()), QStringLiteral("abc"));
    const QString replaced = ReplaceChars(U(u"a-b_c\u20ac"), U(u"-_\u20ac"), QLatin1Char(' '));
    EXPECT_EQ(replaced, QStringLiteral("a b c "));
    EXPECT_EQ(ReplaceChars(QStringLiteral("a:b"), QString(), QLatin1Char('x')),
              QStringLiteral("a:b"));
}

// Only codes below 32 go. DEL (0x7F) and accented letters stay.
TEST_F(TextUtils, RemoveControlCharsDropsCodesBelow32)
{
    const TTextCase cases[] = {
        {u"a\tb\r\nc\x1f d\x7f", u"abc d\x7f"},
        {u"\x01\x02", u""},
        {u"pl\u00e0in", u"pl\u00e0in"},
        {u"", u""},
    };
    for (const TTextCase& c : cases)
        EXPECT_EQ(RemoveControlChars(U(c.Text)), U(c.Expected));
}

// Each quote character inside is doubled and the result is wrapped in it, so an empty text gives
// just two quotes.
TEST_F(TextUtils, QuoteTextDoublesTheQuote)
{
    EXPECT_EQ(QuoteText(QStringLiteral("/tmp/a b"), QLatin1Char('"')),
              QStringLiteral("\"/tmp/a b\""));
    EXPECT_EQ(QuoteText(QStringLiteral("say \"hi\""), QLatin1Char('"')),
              QStringLiteral("\"say \"\"hi\"\"\""));
    EXPECT_EQ(QuoteText(QStringLiteral("it's"), QLatin1Char('\'')), QStringLiteral("'it''s'"));
    EXPECT_EQ(QuoteText(QString(), QLatin1Char('"')), QStringLiteral("\"\""));
}

// A text longer than N keeps its first N - 3 characters and gains "...", which is then cut to N
// when N is under 3. With 150 and 100000 x's that makes 147 x's plus "...". A text no longer than
// N is kept as it is, and N of 0 or less gives "".
TEST_F(TextUtils, TruncateTextEndsLongTextsWithDots)
{
    const struct
    {
        const char16_t* Text;
        int N;
        const char16_t* Expected;
    } cases[] = {
        {u"abcdef", 5, u"ab..."}, {u"abc", 5, u"abc"},   {u"abcde", 5, u"abcde"},
        {u"abcdef", 3, u"..."},   {u"abcdef", 2, u".."}, {u"abcdef", 0, u""},
        {u"abcdef", -1, u""},     {u"", 0, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TruncateText(U(c.Text), c.N), U(c.Expected)) << c.N;
    const QString cut = TruncateText(QString(100000, QLatin1Char('x')), 150);
    EXPECT_EQ(cut.size(), 150);
    EXPECT_EQ(cut, QString(147, QLatin1Char('x')) + QStringLiteral("..."));
}

// Only %s is filled and %% gives %. Other specifiers such as %d or %5s stay as written. When a
// real %s has no argument left, no argument is used and every two-character "%s" becomes one
// blank: "%s %s" with one argument gives three blanks. Inserted text is not scanned again, and
// extra arguments are ignored.
TEST_F(TextUtils, SafeFormatFillsPlaceholdersOrBlanksThem)
{
    const struct
    {
        const char16_t* Pattern;
        QStringList Args;
        const char16_t* Expected;
    } cases[] = {
        {u"File %s copied to %s",
         {QStringLiteral("a"), QStringLiteral("b")},
         u"File a copied to b"},
        {u"Missing %s", {}, u"Missing  "},
        {u"%s %s", {QStringLiteral("a")}, u"   "},
        {u"100%% done %s", {QStringLiteral("x")}, u"100% done x"},
        {u"%%s", {}, u"%s"},
        {u"%d files", {QStringLiteral("3")}, u"%d files"},
        {u"%d of %s", {QStringLiteral("1")}, u"%d of  "},
        {u"trailing %", {}, u"trailing %"},
        {u"%5s", {QStringLiteral("x")}, u"%5s"},
        // The fallback replaces the two characters wherever they stand.
        {u"%%s and %s", {}, u"%  and  "},
        {u"%s", {QStringLiteral("%s")}, u"%s"},
        {u"%s", {QStringLiteral("a"), QStringLiteral("b")}, u"a"},
        {u"no placeholders", {QStringLiteral("extra")}, u"no placeholders"},
        {u"Citt\u00e0 %s", {U(u"Forl\u00ec")}, u"Citt\u00e0 Forl\u00ec"},
        {u"", {}, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeFormat(U(c.Pattern), c.Args), U(c.Expected)) << U(c.Pattern).toStdString();
    // 100000 control characters as an argument come back whole and unchanged.
    const QString big(100000, QLatin1Char('\x01'));
    EXPECT_EQ(SafeFormat(QStringLiteral("<%s>"), {big}),
              QStringLiteral("<") + big + QStringLiteral(">"));
}

TEST_F(TextUtils, YesNoText)
{
    EXPECT_EQ(YesNoText(true), QStringLiteral("S"));
    EXPECT_EQ(YesNoText(false), QStringLiteral("N"));
}

// Digit and hex tests accept ASCII only, so Arabic-Indic digits and ² fail. The letter test
// accepts any Unicode letter, including full-width ones and a letter outside the BMP given as a
// surrogate pair, but not a lone surrogate. An empty text fails all three tests.
TEST_F(TextUtils, CharacterClassTests)
{
    const struct
    {
        const char16_t* Text;
        bool Digits;
        bool Hex;
        bool Letters;
    } cases[] = {
        {u"0123", true, true, false},
        {u"0aF9", false, true, false},
        {u"C", false, true, true},
        {u"g", false, false, true},
        {u"", false, false, false},
        {u"12a", false, true, false},
        {u" 1", false, false, false},
        {u"\u0661\u0662", false, false, false},
        {u"\u00b2", false, false, false},
        {u"\uff21\uff22", false, false, true},
        {u"\u00e0\u00c8\u03a9\u0436", false, false, true},
        {u"C:", false, false, false},
        {u"\U0001D49C", false, false, true},
        {u"\xd835", false, false, false},
    };
    for (const auto& c : cases) {
        const QString text = U(c.Text);
        EXPECT_EQ(IsAllDigits(text), c.Digits) << text.toStdString();
        EXPECT_EQ(IsAllHexDigits(text), c.Hex) << text.toStdString();
        EXPECT_EQ(IsAllLetters(text), c.Letters) << text.toStdString();
    }
}

// "0" in any position counts only for IsBlankOrZero. Tab and '-' are never blank. The underscore
// rows pin down that "__" and "_/_" are not blank while " __" and "þ_" are.
TEST_F(TextUtils, BlankTests)
{
    const struct
    {
        const char16_t* Text;
        bool BlankOrZero;
        bool Blank;
    } cases[] = {
        {u"", true, true},      {u"   ", true, true},          {u" / / ", true, true},
        {u"/", true, true},     {u"00/00/0000", true, false},  {u"0", true, false},
        {u" 0", true, false},   {u"_/_", false, false},        {u"__", false, false},
        {u" __", true, true},   {u"\u00b6\u00b6", true, true}, {u"\u00fe_", true, true},
        {u" a", false, false},  {u"0 1", false, false},        {u"\t", false, false},
        {u" \t", false, false}, {u"-", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsBlankOrZero(U(c.Text)), c.BlankOrZero) << U(c.Text).toStdString();
        EXPECT_EQ(IsBlank(U(c.Text)), c.Blank) << U(c.Text).toStdString();
    }
}

// The date separator comes from the current format settings: with '-', dashes count as blank and
// '/' no longer does.
TEST_F(TextUtils, BlankTestsFollowTheLocaleDateSeparator)
{
    TFormatSettings settings = TFormatSettings::Italian();
    settings.DateSeparator = QLatin1Char('-');
    TScopedFormatSettings dashes(settings);
    EXPECT_TRUE(IsBlank(QStringLiteral("--  -")));
    EXPECT_TRUE(IsBlankOrZero(QStringLiteral("00-00-0000")));
    EXPECT_FALSE(IsBlank(QStringLiteral("/")));
}

TEST_F(TextUtils, LocaleCompareTextIgnoresCaseButNotLetters)
{
    // The result is exactly -1, 0 or 1, not any negative or positive number.
    EXPECT_EQ(LocaleCompareText(QStringLiteral("abc"), QStringLiteral("ABC")), 0);
    EXPECT_EQ(LocaleCompareText(QStringLiteral("abc"), QStringLiteral("abd")), -1);
    EXPECT_EQ(LocaleCompareText(QStringLiteral("b"), QStringLiteral("A")), 1);
    // Collation, not code points: an accented a sorts before b.
    EXPECT_EQ(LocaleCompareText(U(u"\u00e0"), QStringLiteral("B")), -1);
    // Only case is ignored: accents and width still count.
    EXPECT_NE(LocaleCompareText(U(u"\u00e0"), QStringLiteral("a")), 0);
    EXPECT_NE(LocaleCompareText(U(u"\uff21\uff22"), QStringLiteral("ab")), 0);
    EXPECT_EQ(LocaleCompareText(U(u"\u00c0\u00c8"), U(u"\u00e0\u00e8")), 0);
}

// Runs without the fixture, so each scope picks its own default locale. ä sorts after z in Swedish
// and before it in German, and case is still ignored.
TEST(TextUtilsLocale, CollationFollowsTheDefaultLocale)
{
    {
        TScopedDefaultLocale swedish(QLocale(QLocale::Swedish, QLocale::Sweden));
        EXPECT_EQ(LocaleCompareText(U(u"\u00e4"), QStringLiteral("z")), 1);
    }
    TScopedDefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(LocaleCompareText(U(u"\u00e4"), QStringLiteral("z")), -1);
    EXPECT_EQ(LocaleCompareText(U(u"\u00c4"), U(u"\u00e4")), 0);
}
