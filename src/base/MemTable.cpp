/*
 * Keeps rows of QVariant cells, a current-row index and one edit buffer. SetValue and Append open
 * an edit on a copy, and Post writes it back or appends it. Every move of the current row goes
 * through SetCurrent, which posts an open edit first. Coerce normalizes each written value to its
 * field's kind. Row signals are sent only while ControlsEnabled holds, so a
 * DisableControls/EnableControls pair turns a bulk change into one refresh.
 */
#include "base/MemTable.h"

#include <QStringList>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace {

// Three-way comparison used by the default sort. Text compares without regard to case, Integer as
// 64-bit values, and Float and DateTime as doubles.
int CompareVariants(const QVariant& a, const QVariant& b, TFieldKind kind)
{
    // Nulls sort first, like the toolkit's own indexes.
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    switch (kind) {
    case TFieldKind::Text:
        return a.toString().compare(b.toString(), Qt::CaseInsensitive);
    case TFieldKind::Integer: {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TFieldKind::Boolean:
        return int(a.toBool()) - int(b.toBool());
    case TFieldKind::Float:
    case TFieldKind::DateTime: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
    // Reached only for a kind outside the enumeration; such values compare equal.
    return 0;
}

} // namespace

TMemTable::TMemTable(QObject* parent) : QObject(parent) {}

void TMemTable::SetFieldDefs(const QList<TFieldDef>& defs)
{
    FDefs = defs;
    // The flags are cleared before SetCurrent, so an open edit is discarded here, not posted; old
    // rows cannot match the new fields.
    FRows.clear();
    FEditing = FAppending = false;
    SetCurrent(-1);
    // Sent even while controls are disabled, unlike the row signals.
    emit StructureChanged();
}

int TMemTable::FieldIndex(const QString& name) const
{
    // Callers nearly always spell the name as defined; the exact test is much cheaper.
    for (int i = 0; i < FieldCount(); ++i) {
        if (FDefs.at(i).Name == name)
            return i;
    }
    // Case-insensitive second pass: "stato" finds "Stato" only when no field is named exactly
    // "stato".
    for (int i = 0; i < FieldCount(); ++i) {
        if (FDefs.at(i).Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TMemTable::RequireField(const QString& name) const
{
    const int index = FieldIndex(name);
    if (index < 0)
        throw std::invalid_argument("TMemTable: no field " + name.toStdString());
    return index;
}

void TMemTable::CopyStructureFrom(const TMemTable& other)
{
    SetFieldDefs(other.FDefs);
}

TMemTable::TRow TMemTable::ConvertedRow(const TMemTable& other, const TRow& row) const
{
    // Fields are matched by name, values pass through this table's Coerce (so texts are cut to
    // this table's sizes), and fields that other lacks stay null.
    TRow copy(FieldCount());
    for (int i = 0; i < FieldCount(); ++i) {
        const int source = other.FieldIndex(FDefs.at(i).Name);
        if (source >= 0)
            copy[i] = Coerce(i, row.at(source));
    }
    return copy;
}

void TMemTable::CopyRowsFrom(const TMemTable& other)
{
    FRows.clear();
    for (const TRow& row : other.FRows)
        FRows << ConvertedRow(other, row);
    // An open edit here is dropped, not posted; the first copied row becomes current.
    FEditing = FAppending = false;
    SetCurrent(FRows.isEmpty() ? -1 : 0);
    if (ControlsEnabled())
        emit RowsReset();
}

void TMemTable::CopyCurrentRowFrom(const TMemTable& other)
{
    // When other is in the middle of an edit, CurrentRow returns its buffer, so its unposted
    // values are copied.
    const TRow* row = other.CurrentRow();
    if (row == nullptr)
        return;
    Append();
    FBuffer = ConvertedRow(other, *row);
    Post();
}

void TMemTable::EmptyTable()
{
    FRows.clear();
    FEditing = FAppending = false;
    SetCurrent(-1);
    if (ControlsEnabled())
        emit RowsReset();
}

void TMemTable::SetRecNo(int row)
{
    if (row >= 0 && row < RecordCount())
        SetCurrent(row);
}

void TMemTable::First()
{
    SetCurrent(FRows.isEmpty() ? -1 : 0);
}

void TMemTable::Next()
{
    // On the last row Next does not move, it only sets Eof, so a First / while !Eof / Next loop
    // visits each row once.
    if (FCurrent + 1 < RecordCount())
        SetCurrent(FCurrent + 1);
    else
        FEof = true;
}

void TMemTable::SetCurrent(int row)
{
    // Moving commits the open edit. Post calls SetCurrent only after clearing FEditing, which ends
    // the recursion.
    if (FEditing)
        Post();
    // Reset on every call, even when the row is unchanged, so First after a walk to the end clears
    // Eof.
    FEof = row < 0;
    if (row == FCurrent)
        return;
    FCurrent = row;
    if (ControlsEnabled())
        emit CurrentRowChanged(row);
}

void TMemTable::Append()
{
    if (FEditing)
        Post();
    // The buffer starts all-null, and the row is only added at Post, so until then RecordCount
    // still counts only stored rows.
    FBuffer = TRow(FieldCount());
    FEditing = FAppending = true;
}

void TMemTable::Edit()
{
    // With no current row FEditing stays false, which makes SetValueAt raise its error.
    if (FEditing || FCurrent < 0)
        return;
    FBuffer = FRows.at(FCurrent);
    FEditing = true;
}

void TMemTable::Post()
{
    if (!FEditing)
        return;
    FEditing = false;
    if (FAppending) {
        FAppending = false;
        // RowInserted goes out before the new row becomes current, so a view already holds the row
        // when CurrentRowChanged names it.
        FRows << FBuffer;
        const int row = RecordCount() - 1;
        if (ControlsEnabled())
            emit RowInserted(row);
        SetCurrent(row);
        return;
    }
    FRows[FCurrent] = FBuffer;
    if (ControlsEnabled())
        emit RowChanged(FCurrent);
}

void TMemTable::Cancel()
{
    FEditing = FAppending = false;
}

QVariant TMemTable::Coerce(int field, const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    const TFieldDef& def = FDefs.at(field);
    switch (def.Kind) {
    case TFieldKind::Text: {
        QString text = value.toString();
        // With Size 3, "abcdef" is stored as "abc".
        if (def.Size > 0 && text.size() > def.Size)
            text.truncate(def.Size);
        return text;
    }
    case TFieldKind::Integer:
        return value.toLongLong();
    case TFieldKind::Float:
    case TFieldKind::DateTime:
        return value.toDouble();
    case TFieldKind::Boolean:
        return value.toBool();
    }
    return {};
}

void TMemTable::SetValue(const QString& field, const QVariant& value)
{
    SetValueAt(RequireField(field), value);
}

void TMemTable::SetValueAt(int index, const QVariant& value)
{
    if (index < 0 || index >= FieldCount())
        throw std::invalid_argument("TMemTable: no field number " + std::to_string(index));
    if (!FEditing)
        Edit();
    if (!FEditing)
        throw std::logic_error("TMemTable: no current row to edit");
    FBuffer[index] = Coerce(index, value);
}

const TMemTable::TRow* TMemTable::CurrentRow() const
{
    // During an edit reads see the buffer, so Value returns what SetValue just wrote, before Post.
    if (FEditing)
        return &FBuffer;
    return FCurrent >= 0 ? &FRows.at(FCurrent) : nullptr;
}

QVariant TMemTable::Value(const QString& field) const
{
    const int index = RequireField(field);
    const TRow* row = CurrentRow();
    return row ? row->at(index) : QVariant();
}

QString TMemTable::Text(const QString& field) const
{
    return Value(field).toString();
}

double TMemTable::Number(const QString& field) const
{
    return Value(field).toDouble();
}

bool TMemTable::IsNull(const QString& field) const
{
    return !Value(field).isValid();
}

QVariant TMemTable::ValueAt(int row, int field) const
{
    // Reads stored rows only, never the edit buffer; out-of-range positions give null.
    if (row < 0 || row >= RecordCount() || field < 0 || field >= FieldCount())
        return {};
    return FRows.at(row).at(field);
}

bool TMemTable::Locate(const QString& field, const QString& text)
{
    const int index = RequireField(field);
    for (int row = 0; row < RecordCount(); ++row) {
        if (FRows.at(row).at(index).toString().compare(text, Qt::CaseInsensitive) == 0) {
            SetCurrent(row);
            return true;
        }
    }
    return false;
}

void TMemTable::SortOnFields(const QString& fieldList, bool descending)
{
    QList<TSortKey> keys;
    for (const QString& name : fieldList.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        keys << TSortKey{name.trimmed(), descending};
    SortOnKeys(keys);
}

int TMemTable::CompareRows(const TRow& a, const TRow& b, const QList<QPair<int, bool>>& keys,
                           const TValueComparer& compare) const
{
    // The first key that tells the rows apart decides, with its sign flipped when that key is
    // descending.
    for (const auto& [field, descending] : keys) {
        const int order = compare(a.at(field), b.at(field), FDefs.at(field).Kind);
        if (order != 0)
            return descending ? -order : order;
    }
    return 0;
}

void TMemTable::SortOnKeys(const QList<TSortKey>& keys)
{
    SortOnKeys(keys, CompareVariants);
}

void TMemTable::SortOnKeys(const QList<TSortKey>& keys, const TValueComparer& compare)
{
    if (FEditing)
        Post();
    QList<QPair<int, bool>> resolved;
    // All names are resolved before anything moves, so an unknown field throws with the rows
    // untouched.
    for (const TSortKey& key : keys)
        resolved << qMakePair(RequireField(key.Field), key.Descending);
    QList<int> order(RecordCount());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareRows(FRows.at(a), FRows.at(b), resolved, compare) < 0;
    });
    QList<TRow> sorted;
    sorted.reserve(RecordCount());
    for (const int row : order)
        sorted << FRows.at(row);
    FRows = std::move(sorted);
    // The record that was current stays current, wherever it moved.
    const int current = static_cast<int>(order.indexOf(FCurrent));
    if (ControlsEnabled())
        emit RowsReset();
    // order[i] is the old index of the row now at i. For order {2, 0, 1} and old current 0,
    // indexOf gives 1, and -1 when nothing was current. -2 matches no index, so SetCurrent always
    // signals after the reset.
    FCurrent = -2;
    SetCurrent(current);
}

void TMemTable::DisableControls()
{
    ++FDisabledCount;
}

void TMemTable::EnableControls()
{
    // Extra calls at zero do nothing; only the call that brings the count back to zero signals.
    if (FDisabledCount == 0 || --FDisabledCount > 0)
        return;
    emit RowsReset();
    emit CurrentRowChanged(FCurrent);
}
