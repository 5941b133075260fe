/*
 * Tests IsFieldEmpty on a TMemTable with one field of each kind. PostRow clears the table and
 * posts a single row holding one value, so every case is judged on its own row.
 */
#include "base/FieldEmpty.h"
#include "base/DateTime.h"
#include "base/MemTable.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class FieldEmpty : public ::testing::Test
{
protected:
    FieldEmpty()
    {
        FTable.SetFieldDefs({{QStringLiteral("Testo"), TFieldKind::Text},
                             {QStringLiteral("Intero"), TFieldKind::Integer},
                             {QStringLiteral("Reale"), TFieldKind::Float},
                             {QStringLiteral("Data"), TFieldKind::DateTime},
                             {QStringLiteral("Flag"), TFieldKind::Boolean}});
    }

    // One posted row holding value in field.
    void PostRow(const QString& field, const QVariant& value)
    {
        FTable.EmptyTable();
        FTable.Append();
        FTable.SetValue(field, value);
        FTable.Post();
    }

    TScopedFormatSettings FItalian;
    TMemTable FTable;
};

} // namespace

TEST_F(FieldEmpty, NoTableNoFieldNoRowMeanEmpty)
{
    // A null table, a table with no rows and an unknown field name all count as empty, with no
    // exception. Field names match without regard to case, so "testo" finds "abc".
    EXPECT_TRUE(IsFieldEmpty(nullptr, QStringLiteral("Testo")));
    EXPECT_TRUE(IsFieldEmpty(&FTable, QStringLiteral("Testo")));
    PostRow(QStringLiteral("Testo"), QStringLiteral("abc"));
    EXPECT_TRUE(IsFieldEmpty(&FTable, QStringLiteral("Missing")));
    EXPECT_FALSE(IsFieldEmpty(&FTable, QStringLiteral("testo")));
    FTable.EmptyTable();
    EXPECT_TRUE(IsFieldEmpty(&FTable, QStringLiteral("Testo")));
}

TEST_F(FieldEmpty, AnAppendNotYetPostedIsTheCurrentRow)
{
    // An appended row that has not been posted is still read as the current row.
    FTable.Append();
    FTable.SetValue(QStringLiteral("Testo"), QStringLiteral("abc"));
    EXPECT_FALSE(IsFieldEmpty(&FTable, QStringLiteral("Testo")));
    EXPECT_TRUE(IsFieldEmpty(&FTable, QStringLiteral("Intero")));
}

TEST_F(FieldEmpty, ValuesByKind)
{
    // Text is empty when blank after trimming or when it is "00/00/0000". Integer 0 is empty. A
    // float is empty only below 1e-10 in size. Dates 0 and NullDateTime are empty, but 0.5 is not.
    // A boolean is empty only when null, so false is a value.
    const struct
    {
        const char* Field;
        QVariant Value;
        bool Expected;
    } cases[] = {
        {"Testo", QVariant(), true},
        {"Testo", QStringLiteral(""), true},
        {"Testo", QStringLiteral("00/00/0000"), true},
        {"Testo", QStringLiteral("  "), true},
        {"Testo", QStringLiteral("_"), false},
        {"Testo", QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"), false},
        {"Intero", QVariant(), true},
        {"Intero", 0, true},
        {"Intero", 5, false},
        {"Intero", -1, false},
        {"Reale", 1e-11, true},
        {"Reale", -1e-11, true},
        {"Reale", 1e-10, false},
        {"Reale", -1e-10, false},
        {"Reale", 0.5, false},
        {"Data", 0.0, true},
        {"Data", NullDateTime, true},
        {"Data", EncodeDate(2024, 1, 31), false},
        {"Data", 0.5, false},
        {"Flag", false, false},
        {"Flag", true, false},
        {"Flag", QVariant(), true},
    };
    for (const auto& c : cases) {
        const QString field = QString::fromLatin1(c.Field);
        PostRow(field, c.Value);
        EXPECT_EQ(IsFieldEmpty(&FTable, field), c.Expected)
            << c.Field << " " << c.Value.toString().toStdString();
    }
}
