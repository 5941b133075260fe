/*
 * Splits a line into fields separated by runs of delimiter characters, using two scanners: one
 * steps over delimiters, the other runs to the next delimiter. Every public function alternates
 * these two in the same way, after first skipping leading delimiters, so they all agree on what a
 * token is. Indexes inside the scans are 0-based, and only TokenStart returns a 1-based position.
 */
#include "base/Tokens.h"

namespace {

int SkipDelimiters(const QString& text, int i, const TCharSet& delimiters)
{
    while (i < text.size() && IsInCharSet(text.at(i), delimiters))
        ++i;
    return i;
}

int SkipToken(const QString& text, int i, const TCharSet& delimiters)
{
    while (i < text.size() && !IsInCharSet(text.at(i), delimiters))
        ++i;
    return i;
}

} // namespace

TCharSet MakeCharSet(QStringView chars)
{
    TCharSet set;
    for (const QChar c : chars) {
        if (c.unicode() <= 255)
            set.set(c.unicode());
    }
    return set;
}

int TokenStart(int n, const QString& text, const TCharSet& delimiters)
{
    if (n <= 0)
        return 0;
    int count = 0;
    int i = SkipDelimiters(text, 0, delimiters);
    while (i < text.size()) {
        // i is 0-based, hence the + 1. Example: "  ab cd" with a blank delimiter and n 2 returns
        // 6.
        if (++count == n)
            return i + 1;
        i = SkipDelimiters(text, SkipToken(text, i, delimiters), delimiters);
    }
    return 0;
}

QString ExtractToken(int n, const QString& text, const TCharSet& delimiters)
{
    const int start = TokenStart(n, text, delimiters);
    if (start == 0)
        return {};
    // start - 1 turns the 1-based position back into the index where the token begins.
    const int end = SkipToken(text, start - 1, delimiters);
    return text.mid(start - 1, end - (start - 1));
}

QStringList ExtractTokens(const QString& text, const TCharSet& delimiters, int maxCount)
{
    QStringList tokens;
    tokens.reserve(maxCount);
    int i = SkipDelimiters(text, 0, delimiters);
    // The token count is checked before scanning, so nothing after token maxCount is read.
    while (i < text.size() && tokens.size() < maxCount) {
        const int end = SkipToken(text, i, delimiters);
        tokens << text.mid(i, end - i);
        i = SkipDelimiters(text, end, delimiters);
    }
    return tokens;
}

int CountTokens(const QString& text, const TCharSet& delimiters)
{
    int count = 0;
    int i = SkipDelimiters(text, 0, delimiters);
    while (i < text.size()) {
        ++count;
        i = SkipDelimiters(text, SkipToken(text, i, delimiters), delimiters);
    }
    return count;
}

bool ContainsToken(const QString& word, const QString& text, const TCharSet& delimiters)
{
    if (word.isEmpty())
        return false;
    int i = SkipDelimiters(text, 0, delimiters);
    while (i < text.size()) {
        const int end = SkipToken(text, i, delimiters);
        // Only whole tokens match, compared as a view without a copy, so "ab" is not found in "abc
        // de".
        if (QStringView(text).mid(i, end - i) == word)
            return true;
        i = SkipDelimiters(text, end, delimiters);
    }
    return false;
}
