// An in-memory table of typed fields with a current row, the data behind the update grid.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

enum class TFieldKind
{
    Text,
    Integer,
    Float,
    DateTime,
    Boolean
};

struct TFieldDef
{
    QString Name;
    TFieldKind Kind = TFieldKind::Text;
    int Size = 0; // longest text kept; 0 = no limit
};

struct TSortKey
{
    QString Field;
    bool Descending = false;
};

// Values are QVariants: a QString for text, qint64 for integers, double for floats and
// date-times, bool for booleans; an invalid QVariant is null. Field names are matched without
// regard to case. Edits happen on a copy of the current row until Post.
class TMemTable : public QObject
{
    Q_OBJECT

public:
    explicit TMemTable(QObject* parent = nullptr);

    void SetFieldDefs(const QList<TFieldDef>& defs);
    const QList<TFieldDef>& FieldDefs() const { return FDefs; }
    int FieldIndex(const QString& name) const;
    int FieldCount() const { return static_cast<int>(FDefs.size()); }

    // Takes the other table's fields and drops every row.
    void CopyStructureFrom(const TMemTable& other);
    // Replaces the rows by copies of the other's rows, field by field where names match.
    void CopyRowsFrom(const TMemTable& other);
    // Appends a copy of the other's current row (nothing when it has none) and makes it current.
    void CopyCurrentRowFrom(const TMemTable& other);
    void EmptyTable();

    int RecordCount() const { return static_cast<int>(FRows.size()); }
    // 0-based; -1 when the table is empty.
    int RecNo() const { return FCurrent; }
    void SetRecNo(int row);
    void First();
    void Next();
    bool Eof() const { return FEof; }

    void Append();
    void Edit();
    void Post();
    void Cancel();
    bool IsEditing() const { return FEditing; }

    // On the current row. SetValue starts an edit when none is open and cuts texts to size.
    void SetValue(const QString& field, const QVariant& value);
    // The same by field number, for loops that fill many rows.
    void SetValueAt(int field, const QVariant& value);
    QVariant Value(const QString& field) const;
    QString Text(const QString& field) const;
    double Number(const QString& field) const;
    bool IsNull(const QString& field) const;

    QVariant ValueAt(int row, int field) const;

    // Makes the first row whose field equals text (without regard to case) current.
    bool Locate(const QString& field, const QString& text);

    // "Stato;DataNew": every field in one direction, texts without regard to case.
    void SortOnFields(const QString& fieldList, bool descending = false);
    void SortOnKeys(const QList<TSortKey>& keys);
    // The same, with the three-way comparison of two cell values of a field supplied by the
    // caller (for example the grid's value comparison); the sort stays stable.
    using TValueComparer = std::function<int(const QVariant&, const QVariant&, TFieldKind)>;
    void SortOnKeys(const QList<TSortKey>& keys, const TValueComparer& compare);

    // While disabled (calls nest), no row signal is sent; enabling again sends one RowsReset,
    // so a view is refreshed once after a bulk fill instead of once per row.
    void DisableControls();
    void EnableControls();

signals:
    void StructureChanged();
    void RowsReset();
    void RowInserted(int row);
    void RowChanged(int row);
    void CurrentRowChanged(int row);

private:
    using TRow = QList<QVariant>;

    int RequireField(const QString& name) const;
    QVariant Coerce(int field, const QVariant& value) const;
    TRow ConvertedRow(const TMemTable& other, const TRow& row) const;
    const TRow* CurrentRow() const;
    void SetCurrent(int row);
    bool ControlsEnabled() const { return FDisabledCount == 0; }
    int CompareRows(const TRow& a, const TRow& b, const QList<QPair<int, bool>>& keys,
                    const TValueComparer& compare) const;

    QList<TFieldDef> FDefs;
    QList<TRow> FRows;
    TRow FBuffer;
    int FCurrent = -1;
    bool FEditing = false;
    bool FAppending = false;
    bool FEof = true;
    int FDisabledCount = 0;
};
