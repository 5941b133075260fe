/*
 * Presents a TMemTable to Qt views as a flat, read-only table model with one row per record and
 * one column per field. It reads cells straight from the table on each request and keeps no copy
 * of the rows. It listens to the table's signals and turns each change into the matching model
 * notification. Per-field captions and cell-text mappings are keyed by lower-cased field name, so
 * callers may use any case. An optional callback supplies cell backgrounds.
 */
#include "ui/MemTableModel.h"

#include "base/DateFormat.h"
#include "base/TextUtils.h"

TMemTableModel::TMemTableModel(TMemTable* table, QObject* parent)
    : QAbstractTableModel(parent), FTable(table)
{
    // With no table the model stays empty and listens to nothing; every accessor checks FTable.
    if (table == nullptr)
        return;
    connect(table, &TMemTable::StructureChanged, this, &TMemTableModel::Reset);
    connect(table, &TMemTable::RowsReset, this, &TMemTableModel::Reset);
    connect(table, &TMemTable::RowInserted, this, &TMemTableModel::RowInserted);
    connect(table, &TMemTable::RowChanged, this, &TMemTableModel::RowChanged);
    // FTable is a QPointer, so once the table is destroyed it reads as null; the reset makes views
    // ask again and get zero rows and columns.
    connect(table, &QObject::destroyed, this, &TMemTableModel::Reset);
}

QString TMemTableModel::FieldName(int column) const
{
    if (!FTable || column < 0 || column >= FTable->FieldCount())
        return {};
    return FTable->FieldDefs().at(column).Name;
}

int TMemTableModel::ColumnOfField(const QString& field) const
{
    return FTable ? FTable->FieldIndex(field) : -1;
}

void TMemTableModel::SetCaption(const QString& field, const QString& caption)
{
    // The caption is stored even when no column has this field yet, so it applies once such a
    // field exists; only an existing column gets a header refresh.
    FCaptions.insert(field.toLower(), caption);
    const int column = ColumnOfField(field);
    if (column >= 0)
        emit headerDataChanged(Qt::Horizontal, column, column);
}

QString TMemTableModel::DisplayText(const QVariant& value, TFieldKind kind)
{
    if (!value.isValid())
        return {};
    switch (kind) {
    case TFieldKind::DateTime: {
        const TDateTime date = value.toDouble();
        // Both 0 and NullDateTime mean "no date" and show as an empty cell rather than a formatted
        // date.
        return date == 0 || date == NullDateTime ? QString() : DateTimeToStr(date);
    }
    case TFieldKind::Boolean:
        return YesNoText(value.toBool());
    case TFieldKind::Integer:
    case TFieldKind::Float:
    case TFieldKind::Text:
        // These kinds fall through to the variant's own string conversion below.
        break;
    }
    return value.toString();
}

int TMemTableModel::rowCount(const QModelIndex& parent) const
{
    return FTable && !parent.isValid() ? FTable->RecordCount() : 0;
}

int TMemTableModel::columnCount(const QModelIndex& parent) const
{
    return FTable && !parent.isValid() ? FTable->FieldCount() : 0;
}

void TMemTableModel::SetCellText(const QString& field, TCellText text)
{
    FCellTexts.insert(field.toLower(), std::move(text));
}

QVariant TMemTableModel::data(const QModelIndex& index, int role) const
{
    if (!FTable || !index.isValid())
        return {};
    if (role == Qt::DisplayRole) {
        const QString text = DisplayText(FTable->ValueAt(index.row(), index.column()),
                                         FTable->FieldDefs().at(index.column()).Kind);
        // Mappings apply only to non-empty text, so null values and "no date" cells stay blank
        // instead of being passed to a mapping.
        if (FCellTexts.isEmpty() || text.isEmpty())
            return text;
        const auto cellText = FCellTexts.constFind(FieldName(index.column()).toLower());
        // A field without a mapping shows its formatted value unchanged.
        return cellText != FCellTexts.cend() ? (*cellText)(text) : text;
    }
    // An invalid answer from the provider leaves the view's default background.
    if (role == Qt::BackgroundRole && FCellBackground)
        return FCellBackground(*FTable, index.row(), index.column());
    return {};
}

QVariant TMemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const QString field = FieldName(section);
    // Without a caption the header is the field name; an out-of-range section gives an empty name
    // and so an empty header.
    return FCaptions.value(field.toLower(), field);
}

Qt::ItemFlags TMemTableModel::flags(const QModelIndex& index) const
{
    // No ItemIsEditable flag: cells are read-only.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TMemTableModel::Reset()
{
    // The table has already changed; views only need to read everything again.
    beginResetModel();
    // Nothing sits between begin and end because the table has already changed by the time its
    // signal arrives.
    endResetModel();
}

void TMemTableModel::RowInserted(int row)
{
    // Announces a single row at the table's new row position.
    beginInsertRows({}, row, row);
    endInsertRows();
}

void TMemTableModel::RowChanged(int row)
{
    // Refreshes every column of the row, from 0 to the last column.
    emit dataChanged(index(row, 0), index(row, qMax(columnCount() - 1, 0)));
}
