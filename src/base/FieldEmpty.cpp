/*
 * Judges a named field of a table's current row. The table, the field and a current row are
 * checked first; then the value is judged by the kind its definition declares.
 */
#include "base/FieldEmpty.h"

#include "base/DateText.h"
#include "base/MemTable.h"
#include "base/TextUtils.h"

namespace {

// An append not yet posted is a current row even while the table is still empty.
bool HasCurrentRow(const TMemTable& table)
{
    // RecNo must fall within 0 to RecordCount - 1 unless a row is being edited.
    return table.IsEditing() || (table.RecNo() >= 0 && table.RecNo() < table.RecordCount());
}

bool IsValueEmpty(const QVariant& value, TFieldKind kind)
{
    switch (kind) {
    case TFieldKind::Text:
        return IsBlankOrZero(value.toString());
    case TFieldKind::Integer:
        return value.toLongLong() == 0;
    case TFieldKind::Float: {
        const double number = value.toDouble();
        // The interval is open, so exactly ±1e-10 is not empty.
        return number > -1e-10 && number < 1e-10;
    }
    case TFieldKind::DateTime:
        return !IsValidDateTime(value.toDouble());
    case TFieldKind::Boolean:
        return false;
    }
    // Reached for a kind value matched by no case above.
    return false;
}

} // namespace

bool IsFieldEmpty(const TMemTable* table, const QString& field)
{
    if (!table)
        return true;
    const int index = table->FieldIndex(field);
    if (index < 0 || !HasCurrentRow(*table))
        return true;
    const QVariant value = table->Value(field);
    if (!value.isValid())
        return true;
    return IsValueEmpty(value, table->FieldDefs().at(index).Kind);
}
