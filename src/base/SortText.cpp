/*
 * Converts between sort texts and TSortKey lists. ParseSortText reads a text, BuildSortText marks
 * chosen fields descending, and SortTextOf and SortFieldList write keys back.
 */
#include "base/SortText.h"

#include "base/Tokens.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

QStringList Words(const QString& item)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return item.split(blanks, Qt::SkipEmptyParts);
}

} // namespace

QList<TSortKey> ParseSortText(const QString& sortText)
{
    QString text = sortText;
    text.replace(QLatin1Char(','), QLatin1Char(';'));
    QList<TSortKey> keys;
    // "Stato DESC, DataNew" gives Stato descending and DataNew ascending; words after the second
    // are ignored, and a blank item such as " " yields no key.
    for (const QString& item : text.split(QLatin1Char(';'))) {
        const QStringList words = Words(item);
        if (words.isEmpty())
            continue;
        const bool descending = words.size() > 1 && words.at(1).compare(QLatin1String("DESC"),
                                                                        Qt::CaseInsensitive) == 0;
        keys << TSortKey{words.first(), descending};
    }
    return keys;
}

QString BuildSortText(const QString& sortFields, const QString& descendingFields)
{
    const TCharSet semicolon = MakeCharSet(u";");
    QStringList items;
    for (const QString& raw : sortFields.split(QLatin1Char(';'))) {
        // Items are trimmed here, while descendingFields is passed on unchanged.
        const QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        items << (ContainsToken(item, descendingFields, semicolon) ? item + QStringLiteral(" DESC")
                                                                   : item);
    }
    return items.join(QLatin1Char(';'));
}

QString SortTextOf(const QList<TSortKey>& keys)
{
    QStringList items;
    for (const TSortKey& key : keys)
        items << (key.Descending ? key.Field + QStringLiteral(" DESC") : key.Field);
    return items.join(QLatin1Char(';'));
}

QString SortFieldList(const QList<TSortKey>& keys)
{
    // Keys A and B give "A;B;"; no keys give an empty text.
    QString list;
    for (const TSortKey& key : keys)
        list += key.Field + QLatin1Char(';');
    return list;
}
