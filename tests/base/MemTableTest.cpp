/*
 * Tests TMemTable, an in-memory table with a current row. Append or Edit opens a pending row,
 * which Post stores and Cancel drops. The tests cover the current row after locate, sort, copy and
 * empty, and the signals views receive. Field names match without regard to case, and an unknown
 * name throws std::invalid_argument.
 */
#include "base/MemTable.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

QList<TFieldDef> PeopleFields()
{
    // Name is limited to 5 characters, and longer text is cut on store.
    return {{QStringLiteral("Name"), TFieldKind::Text, 5},
            {QStringLiteral("Age"), TFieldKind::Integer, 0},
            {QStringLiteral("Since"), TFieldKind::DateTime, 0}};
}

// Appends and posts one row, leaving it current.
void AddPerson(TMemTable& table, const char* name, QVariant age, QVariant since = {})
{
    table.Append();
    table.SetValue(QStringLiteral("Name"), QString::fromUtf8(name));
    table.SetValue(QStringLiteral("Age"), age);
    table.SetValue(QStringLiteral("Since"), since);
    table.Post();
}

QStringList Names(TMemTable& table)
{
    QStringList names;
    // ValueAt reads by row and column index without moving the current row, and column 0 is Name.
    for (int row = 0; row < table.RecordCount(); ++row)
        names << table.ValueAt(row, 0).toString();
    return names;
}

} // namespace

TEST(MemTable, AppendPostAndReadBackWithLimitsAndNulls)
{
    TMemTable table;
    table.SetFieldDefs(PeopleFields());
    AddPerson(table, "Annamaria", 40, 45000.5);
    AddPerson(table, "Bo", QVariant());
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.RecNo(), 1); // the appended row is current
    EXPECT_TRUE(table.IsNull(QStringLiteral("age")));
    table.First();
    EXPECT_EQ(table.Text(QStringLiteral("NAME")), QStringLiteral("Annam")); // cut to 5
    EXPECT_EQ(table.Value(QStringLiteral("Age")).toLongLong(), 40);
    EXPECT_DOUBLE_EQ(table.Number(QStringLiteral("Since")), 45000.5);
}

TEST(MemTable, EditIsKeptApartUntilPostAndCancelDropsIt)
{
    TMemTable table;
    table.SetFieldDefs(PeopleFields());
    AddPerson(table, "Ada", 30);
    table.Edit();
    table.SetValue(QStringLiteral("Age"), 31);
    table.Cancel();
    EXPECT_EQ(table.Value(QStringLiteral("Age")).toLongLong(), 30);
    table.SetValue(QStringLiteral("Age"), 32); // opens an edit by itself
    table.Post();
    EXPECT_EQ(table.ValueAt(0, 1).toLongLong(), 32);
}

TEST(MemTable, LocateIgnoresCase)
{
    TMemTable table;
    table.SetFieldDefs(PeopleFields());
    AddPerson(table, "Ada", 1);
    AddPerson(table, "Bea", 2);
    EXPECT_TRUE(table.Locate(QStringLiteral("Name"), QStringLiteral("ADA")));
    EXPECT_EQ(table.RecNo(), 0);
    // A failed Locate leaves the current row where it was.
    EXPECT_FALSE(table.Locate(QStringLiteral("Name"), QStringLiteral("Cy")));
    EXPECT_EQ(table.RecNo(), 0);
}

TEST(MemTable, SortsOnSeveralFieldsInOneOrMixedDirections)
{
    TMemTable table;
    table.SetFieldDefs(PeopleFields());
    AddPerson(table, "bea", 2);
    AddPerson(table, "Ada", 3);
    AddPerson(table, "ada", 1);
    AddPerson(table, "Cy", QVariant()); // nulls sort first
    table.SetRecNo(1);                  // "Ada", 3
    // Names compare without regard to case, so "ada" (1) and "Ada" (3) tie and Age decides. The
    // current row follows its record through the sort.
    table.SortOnFields(QStringLiteral("Name;Age"));
    EXPECT_EQ(Names(table), (QStringList{QStringLiteral("ada"), QStringLiteral("Ada"),
                                         QStringLiteral("bea"), QStringLiteral("Cy")}));
    EXPECT_EQ(table.Text(QStringLiteral("Name")), QStringLiteral("Ada")); // still current
    table.SortOnFields(QStringLiteral("Age"), true);
    EXPECT_EQ(Names(table).first(), QStringLiteral("Ada"));
    EXPECT_EQ(Names(table).last(), QStringLiteral("Cy"));
    // Each key carries its own direction: Name ascending, then Age descending, so "Ada" (3) comes
    // before "ada" (1).
    table.SortOnKeys({{QStringLiteral("Name"), false}, {QStringLiteral("Age"), true}});
    EXPECT_EQ(Names(table), (QStringList{QStringLiteral("Ada"), QStringLiteral("ada"),
                                         QStringLiteral("bea"), QStringLiteral("Cy")}));
}

TEST(MemTable, CopiesStructureAndRows)
{
    TMemTable source;
    source.SetFieldDefs(PeopleFields());
    AddPerson(source, "Ada", 1);
    AddPerson(source, "Bea", 2);
    TMemTable copy;
    copy.CopyStructureFrom(source);
    copy.CopyRowsFrom(source);
    EXPECT_EQ(copy.FieldCount(), 3);
    EXPECT_EQ(Names(copy), Names(source));
    // After the copy, the first row is current. After EmptyTable, RecNo is -1 and Eof is true.
    EXPECT_EQ(copy.RecNo(), 0);
    copy.EmptyTable();
    EXPECT_EQ(copy.RecordCount(), 0);
    EXPECT_EQ(copy.RecNo(), -1);
    EXPECT_TRUE(copy.Eof());
}

TEST(MemTable, BulkFillSendsOneResetInsteadOfARowSignalEach)
{
    TMemTable table;
    table.SetFieldDefs(PeopleFields());
    QSignalSpy inserted(&table, &TMemTable::RowInserted);
    QSignalSpy reset(&table, &TMemTable::RowsReset);
    AddPerson(table, "Ada", 1);
    EXPECT_EQ(inserted.count(), 1);
    // Between DisableControls and EnableControls no RowInserted is sent, and EnableControls sends
    // a single RowsReset instead.
    table.DisableControls();
    for (int i = 0; i < 100; ++i)
        AddPerson(table, "Bea", i);
    table.EnableControls();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(reset.count(), 1);
}

TEST(MemTable, UnknownFieldIsAProgrammingError)
{
    TMemTable table;
    table.SetFieldDefs(PeopleFields());
    EXPECT_THROW(table.Value(QStringLiteral("Nope")), std::invalid_argument);
}
