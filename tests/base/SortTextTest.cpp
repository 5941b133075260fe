/*
 * Tests the sort text helpers. ParseSortText splits fields on ";" or "," with an optional ASC or
 * DESC in any case. BuildSortText adds DESC to the fields named in the descending list. SortTextOf
 * and SortFieldList write keys back, and their output can be parsed again.
 */
#include "base/SortText.h"

#include <gtest/gtest.h>

namespace {

// Renders keys as name plus "+" for ascending or "-" for descending, for easy comparison.
QString Describe(const QList<TSortKey>& keys)
{
    QStringList parts;
    for (const TSortKey& key : keys)
        parts << key.Field + (key.Descending ? QStringLiteral("-") : QStringLiteral("+"));
    return parts.join(QLatin1Char(' '));
}

} // namespace

TEST(SortText, ParsesFieldsAndDirections)
{
    struct TCase
    {
        const char* Text;
        const char* Expected;
    };
    // Blanks and empty entries are skipped, and a name that merely contains "DESC" stays
    // ascending.
    const TCase cases[] = {
        {"NomeFile", "NomeFile+"},
        {"NomeFile;DataNew DESC", "NomeFile+ DataNew-"},
        {"Stato desc, NomeFile asc", "Stato- NomeFile+"},
        {"  ;Stato  DeSc ;; ", "Stato-"},
        {"DESCRIZIONE", "DESCRIZIONE+"},
        {"", ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Describe(ParseSortText(QString::fromUtf8(c.Text))).toStdString(),
                  std::string(c.Expected))
            << c.Text;
    }
}

TEST(SortText, BuildsFromTheGridsFieldLists)
{
    struct TCase
    {
        const char* SortFields;
        const char* DescendingFields;
        const char* Expected;
    };
    // Blanks and empty entries are dropped from the output.
    const TCase cases[] = {
        {"NomeFile", "", "NomeFile"},
        {"NomeFile", "NomeFile", "NomeFile DESC"},
        {"Stato; DataNew", "DataNew", "Stato;DataNew DESC"},
        // Exact comparison: a differently written name is not descending.
        {"Stato;DataNew", "datanew", "Stato;DataNew"},
        {"Stato;;DataNew;", "Stato;DataNew", "Stato DESC;DataNew DESC"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(
            BuildSortText(QString::fromUtf8(c.SortFields), QString::fromUtf8(c.DescendingFields))
                .toStdString(),
            std::string(c.Expected))
            << c.SortFields << " / " << c.DescendingFields;
    }
}

TEST(SortText, WritesKeysBack)
{
    const QList<TSortKey> keys{{QStringLiteral("Stato"), false}, {QStringLiteral("DataNew"), true}};
    EXPECT_EQ(SortTextOf(keys), QStringLiteral("Stato;DataNew DESC"));
    // SortFieldList ends every name with ";" and carries no directions.
    EXPECT_EQ(SortFieldList(keys), QStringLiteral("Stato;DataNew;"));
    EXPECT_EQ(ParseSortText(SortTextOf(keys)).size(), 2);
}
