// Text shaping for messages and paths, and the blank tests.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// Characters up to code 32 (blanks and control characters) removed from both ends.
QString TrimBlanksAndControls(const QString& text);

// The collation of the default locale (QCollator on QLocale(), the system's unless the program
// sets another) applied to case-folded texts: -1, 0, +1. Every locale comparison of texts goes
// through here so sorting and prefix tests agree. Under the C locale Qt compares code points.
int LocaleCompareText(const QString& a, const QString& b);

// A blank item (only blanks and control characters) leaves the list as it is; otherwise the
// item is appended unchanged, after separator when the list is not empty.
QString AppendWithSeparator(const QString& list, const QString& item, const QString& separator);
// Empty when c does not occur.
QString TextBefore(const QString& text, QChar c);
QString TextAfter(const QString& text, QChar c);
// Locale comparison without regard to case; true for an empty prefix or suffix.
bool StartsText(const QString& text, const QString& prefix);
bool EndsText(const QString& text, const QString& suffix);
// Occurrences found without regard to case, scanning left to right; replacements are never
// rescanned. An empty oldText leaves the text unchanged.
QString ReplaceTextAll(const QString& text, const QString& oldText, const QString& newText);
// charList is a set of characters of any code.
QString RemoveChars(const QString& text, const QString& charList);
QString ReplaceChars(const QString& text, const QString& charList, QChar newChar);
// Drops every character below code 32.
QString RemoveControlChars(const QString& text);
// quote + text with every quote doubled + quote.
QString QuoteText(const QString& text, QChar quote);
// At most n characters; a longer text keeps n - 3 characters followed by "...". With n below
// 3 a longer text becomes the first n characters of "..." (empty for n <= 0).
QString TruncateText(const QString& text, int n);
// Fills each "%s" with the next argument; "%%" is one "%", extra arguments are ignored and
// arguments are never rescanned. When a "%s" has no argument, or the pattern holds any other
// "%" directive, the result is the pattern with every "%s" replaced by one blank.
QString SafeFormat(const QString& pattern, const QStringList& args = {});
// "S" or "N".
QString YesNoText(bool flag);

// Not empty and only "0" to "9".
bool IsAllDigits(const QString& text);
// Not empty and only "0" to "9", "A" to "F", "a" to "f".
bool IsAllHexDigits(const QString& text);
// Not empty and only Unicode letters (any script).
bool IsAllLetters(const QString& text);

// Blank fillings: blank, the locale date separator, "¶", "_", "þ" (and "0" for IsBlankOrZero);
// the first character must be one of them other than "_". The empty text is blank.
bool IsBlankOrZero(const QString& text);
bool IsBlank(const QString& text);
