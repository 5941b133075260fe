/*
 * Helpers for trimming, comparing, replacing, truncating and testing texts, all free functions
 * over QString. Locale comparison (LocaleCompareText, and through it StartsText and EndsText) uses
 * one collator per thread, rebuilt when the default QLocale changes, and applies it to case-folded
 * copies of both texts. The blank tests use two character predicates, one for the first character
 * and one for every character, and a flag that adds "0" as a filling. SafeFormat first tries a
 * strict merge of pattern and arguments. When that fails, it blanks every "%s" instead.
 */
#include "base/TextUtils.h"

#include "base/FormatSettings.h"

#include <QCollator>
#include <QLocale>

namespace {

constexpr char16_t Pilcrow = 0x00B6;
constexpr char16_t Thorn = 0x00FE;

// The collator of the current default locale, rebuilt only when that locale changes. It keeps
// its full strength; case is taken out by folding both texts first, so that only case is
// ignored and, for example, full-width letters still differ from ASCII ones.
const QCollator& LocaleCollator()
{
    // Each thread gets its own locale and collator, so no lock is needed; the stored locale is the
    // one the collator was built from.
    thread_local QLocale locale;
    thread_local QCollator collator(locale);
    // This is checked on every call, so after QLocale::setDefault the next comparison already uses
    // the new collation.
    if (QLocale() != locale) {
        locale = QLocale();
        collator = QCollator(locale);
    }
    return collator;
}

// FormatSettings() is consulted at every test; the separator is not cached here.
bool IsBlankFilling(QChar c, bool zeroFills)
{
    return c == QLatin1Char(' ') || c == FormatSettings().DateSeparator || c == Pilcrow ||
           c == QLatin1Char('_') || c == Thorn || (zeroFills && c == QLatin1Char('0'));
}

// "_" fills a blank text but cannot start one.
bool IsBlankStart(QChar c, bool zeroFills)
{
    // The date separator is tested on its own first, so it may start a blank even if it is itself
    // "_". Any other filling except "_" may also start one.
    return c == FormatSettings().DateSeparator ||
           (c != QLatin1Char('_') && IsBlankFilling(c, zeroFills));
}

bool IsBlankText(const QString& text, bool zeroFills)
{
    // The empty text is blank. Otherwise the first character must pass the start rule, and then
    // every character, the first included, must pass the filling rule. Example: "_ " fails at the
    // start, while " _" passes both tests.
    if (text.isEmpty())
        return true;
    if (!IsBlankStart(text.at(0), zeroFills))
        return false;
    for (const QChar c : text) {
        if (!IsBlankFilling(c, zeroFills))
            return false;
    }
    return true;
}

template <typename Test> bool IsNonEmptyAndAll(const QString& text, Test test)
{
    // Empty gives false whatever the test is, which is the opposite of IsBlankText.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!test(c))
            return false;
    }
    return true;
}

bool IsAsciiDigit(QChar c)
{
    // This is ASCII only, unlike QChar::isDigit, which also accepts digits of other scripts.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsAsciiHexDigit(QChar c)
{
    return IsAsciiDigit(c) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// Pattern and arguments merged, or false when a "%s" lacks its argument or an unknown
// directive appears.
bool TryFormat(const QString& pattern, const QStringList& args, QString& result)
{
    // When false is returned, result may hold a partial merge; SafeFormat throws it away in that
    // case.
    result.clear();
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%')) {
            result += c;
            continue;
        }
        // A lone "%" as the last character is a failure.
        if (++i == pattern.size())
            return false;
        // Example: "a%s%%" with args {"x"} gives "ax%". With no args the "%s" fails, and so does
        // "%d".
        if (pattern.at(i) == QLatin1Char('%'))
            result += QLatin1Char('%');
        else if (pattern.at(i) == QLatin1Char('s') && next < args.size())
            result += args.at(next++);
        else
            return false;
    }
    return true;
}

} // namespace

QString TrimBlanksAndControls(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Any code unit at or below 32 is stripped, space included, while characters above it, such as
    // a no-break space, stay. Example: "\t ab \n" gives "ab".
    while (start < end && text.at(start).unicode() <= 32)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}

int LocaleCompareText(const QString& a, const QString& b)
{
    // Case folding makes "ABC" and "abc" compare as 0 before the collator sees them.
    const int order = LocaleCollator().compare(a.toCaseFolded(), b.toCaseFolded());
    // QCollator may return any signed value, so it is reduced to exactly -1, 0 or +1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

QString AppendWithSeparator(const QString& list, const QString& item, const QString& separator)
{
    // The item is tested trimmed but appended untrimmed.
    if (TrimBlanksAndControls(item).isEmpty())
        return list;
    // Example: list "a", item "b", separator ", " gives "a, b". An empty list gives "b" with no
    // separator.
    return list.isEmpty() ? item : list + separator + item;
}

QString TextBefore(const QString& text, QChar c)
{
    const qsizetype at = text.indexOf(c);
    return at < 0 ? QString() : text.left(at);
}

QString TextAfter(const QString& text, QChar c)
{
    const qsizetype at = text.indexOf(c);
    // at + 1 skips c itself. When c is the last character the result is empty, just as when c is
    // absent.
    return at < 0 ? QString() : text.mid(at + 1);
}

bool StartsText(const QString& text, const QString& prefix)
{
    if (prefix.isEmpty())
        return true;
    if (text.size() < prefix.size())
        return false;
    // Only the first prefix.size() UTF-16 units are compared, so the prefix must collate equal to
    // a text of exactly its own length.
    return LocaleCompareText(text.left(prefix.size()), prefix) == 0;
}

bool EndsText(const QString& text, const QString& suffix)
{
    if (suffix.isEmpty())
        return true;
    if (text.size() < suffix.size())
        return false;
    return LocaleCompareText(text.right(suffix.size()), suffix) == 0;
}

QString ReplaceTextAll(const QString& text, const QString& oldText, const QString& newText)
{
    if (oldText.isEmpty())
        return text;
    QString result;
    qsizetype from = 0;
    // Each search starts after the previous match in the original text, not in result, so newText
    // is never searched again. Matching uses Qt's case-insensitive search, not the locale
    // collator.
    for (qsizetype at = text.indexOf(oldText, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(oldText, from, Qt::CaseInsensitive)) {
        // Example: "aXbx" with oldText "x" and newText "--" matches at 1 and 3 and gives "a--b--".
        result += QStringView(text).mid(from, at - from);
        result += newText;
        from = at + oldText.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

QString RemoveChars(const QString& text, const QString& charList)
{
    QString result;
    // The result can never be longer than the text.
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!charList.contains(c))
            result += c;
    }
    return result;
}

QString ReplaceChars(const QString& text, const QString& charList, QChar newChar)
{
    QString result = text;
    for (QChar& c : result) {
        // The copy is changed in place, one UTF-16 unit at a time, so the length never changes.
        if (charList.contains(c))
            c = newChar;
    }
    return result;
}

QString RemoveControlChars(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // Space (32) is kept here, though TrimBlanksAndControls strips it from the ends.
        if (c.unicode() >= 32)
            result += c;
    }
    return result;
}

QString QuoteText(const QString& text, QChar quote)
{
    QString doubled = text;
    // Example: it's with quote ' becomes 'it''s'.
    doubled.replace(quote, QString(2, quote));
    return quote + doubled + quote;
}

QString TruncateText(const QString& text, int n)
{
    // A text that already fits is returned whole before n is looked at.
    if (text.size() <= n)
        return text;
    if (n <= 0)
        return {};
    const QString dots = QStringLiteral("...");
    // Example: "abcdef" with n 5 gives "ab...", and with n 2 gives "..".
    if (n < 3)
        return dots.left(n);
    return text.left(n - 3) + dots;
}

QString SafeFormat(const QString& pattern, const QStringList& args)
{
    QString result;
    if (TryFormat(pattern, args, result))
        return result;
    QString blanked = pattern;
    // The fallback ignores args and leaves "%%" as two characters. Example: "%s of %s" with one
    // argument becomes "  of  ".
    return blanked.replace(QStringLiteral("%s"), QStringLiteral(" "));
}

QString YesNoText(bool flag)
{
    return flag ? QStringLiteral("S") : QStringLiteral("N");
}

bool IsAllDigits(const QString& text)
{
    return IsNonEmptyAndAll(text, IsAsciiDigit);
}

bool IsAllHexDigits(const QString& text)
{
    return IsNonEmptyAndAll(text, IsAsciiHexDigit);
}

bool IsAllLetters(const QString& text)
{
    if (text.isEmpty())
        return false;
    // By code point, so letters outside the basic plane count and broken pairs do not.
    for (const char32_t c : text.toUcs4()) {
        if (!QChar::isLetter(c))
            return false;
    }
    return true;
}

bool IsBlankOrZero(const QString& text)
{
    // Example: "000" and " 0" are blank here but not for IsBlank, because only this flag lets "0"
    // start or fill a blank.
    return IsBlankText(text, true);
}

bool IsBlank(const QString& text)
{
    return IsBlankText(text, false);
}
