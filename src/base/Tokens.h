// Fields of delimited lines: maximal runs of characters outside a set of 8-bit delimiters.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <bitset>

// Codes 0 to 255; a character above 255 is never a member.
using TCharSet = std::bitset<256>;

// Every character of chars that fits in 8 bits; the others are left out.
TCharSet MakeCharSet(QStringView chars);
inline bool IsInCharSet(QChar c, const TCharSet& set)
{
    return c.unicode() <= 255 && set.test(c.unicode());
}

// Positions are 1-based and tokens are numbered from 1; runs of delimiters separate tokens
// without making empty ones. 0 when there is no n-th token.
int TokenStart(int n, const QString& text, const TCharSet& delimiters);
// The empty text when there is no n-th token.
QString ExtractToken(int n, const QString& text, const TCharSet& delimiters);
// Tokens 1 to maxCount in one pass (fewer when the text has fewer); for lines read field by field.
QStringList ExtractTokens(const QString& text, const TCharSet& delimiters, int maxCount);
int CountTokens(const QString& text, const TCharSet& delimiters);
// Exact comparison (case counts); an empty word is never contained.
bool ContainsToken(const QString& word, const QString& text, const TCharSet& delimiters);
