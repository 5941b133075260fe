/*
 * A read-only, single-row-selection table view over a TMemTable that keeps the view's current row
 * and the table's current record in step, each following the other. Clicks on a column title
 * become sort keys. A plain click sets one key, and Shift adds a key or flips the direction of one
 * already there. The keys go to an external sorter, and the grid keeps them and shows the
 * indicator only when that sorter accepts.
 */
#include "ui/RDBGrid.h"

#include "base/SortText.h"
#include "ui/MemTableModel.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>

TrDBGrid::TrDBGrid(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Built-in view sorting stays off; sorting happens only through the sorter on the table
    // itself.
    setSortingEnabled(false);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { ClickTitle(column, QGuiApplication::keyboardModifiers()); });
}

void TrDBGrid::SetDataSet(TMemTable* table)
{
    // Deleting the old model also drops the connections made to it.
    delete FModel;
    FModel = new TMemTableModel(table, this);
    setModel(FModel);
    // Old sort keys named fields of the previous table, so they are discarded.
    FSortKeys.clear();
    if (table == nullptr)
        return;
    connect(table, &TMemTable::CurrentRowChanged, this, &TrDBGrid::FollowTableRow);
    connect(FModel, &QAbstractItemModel::modelReset, this,
            [this] { FollowTableRow(DataSet() ? DataSet()->RecNo() : -1); });
    // selectionModel() belongs to the model just set, so this connection is made on every
    // SetDataSet call.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TrDBGrid::FollowViewRow);
    FollowTableRow(table->RecNo());
}

TMemTable* TrDBGrid::DataSet() const
{
    return FModel ? FModel->Table() : nullptr;
}

QString TrDBGrid::FieldOfColumn(int column) const
{
    return FModel ? FModel->FieldName(column) : QString();
}

void TrDBGrid::SetDisplayWidth(const QString& field, int characters)
{
    const int column = FModel ? FModel->ColumnOfField(field) : -1;
    if (column < 0)
        return;
    const int padding = 4;
    // For example 10 characters with a "0" advance of 7 pixels gives 10 * 7 + 4 = 74 pixels.
    setColumnWidth(column,
                   characters * fontMetrics().horizontalAdvance(QLatin1Char('0')) + padding);
}

void TrDBGrid::SetFieldVisible(const QString& field, bool visible)
{
    const int column = FModel ? FModel->ColumnOfField(field) : -1;
    if (column >= 0)
        setColumnHidden(column, !visible);
}

void TrDBGrid::FollowTableRow(int row)
{
    if (!FModel || row < 0 || row >= FModel->rowCount())
        return;
    // Returning when the row already matches stops the loop with FollowViewRow, which would
    // otherwise set the table row and be called back.
    if (currentIndex().row() == row)
        return;
    // Keeps the current column; with no current index the column is -1 and becomes 0.
    const int column = qMax(currentIndex().column(), 0);
    const auto how = selectionMode() == QAbstractItemView::NoSelection
                         ? QItemSelectionModel::NoUpdate
                         : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(FModel->index(row, column), how);
}

void TrDBGrid::FollowViewRow(const QModelIndex& current)
{
    TMemTable* table = DataSet();
    // The record number is written only when it differs, which ends the back-and-forth with
    // FollowTableRow.
    if (table && current.isValid() && current.row() != table->RecNo())
        table->SetRecNo(current.row());
    // The whole row carries the current-row marks, not only the current cell.
    viewport()->update();
}

void TrDBGrid::ClickTitle(int column, Qt::KeyboardModifiers modifiers)
{
    emit TitleClick(column);
    const QString field = FieldOfColumn(column);
    // Titles of columns without a field name only emit TitleClick.
    if (!field.isEmpty())
        RequestSort(NextSortKeys(field, modifiers));
}

QList<TSortKey> TrDBGrid::NextSortKeys(const QString& field, Qt::KeyboardModifiers modifiers) const
{
    const auto sameField = [&](const TSortKey& key) {
        return key.Field.compare(field, Qt::CaseInsensitive) == 0;
    };
    if (!modifiers.testFlag(Qt::ShiftModifier)) {
        // A plain click reverses the sort only when it was exactly this one field ascending. For
        // example [A asc] gives [A desc], and then [A desc] gives [A asc]; any other state gives
        // [field asc].
        const bool wasAscending =
            FSortKeys.size() == 1 && sameField(FSortKeys.first()) && !FSortKeys.first().Descending;
        return {TSortKey{field, wasAscending}};
    }
    // With Shift, [A desc] and a click on B give [A desc, B asc]; a second Shift click on B gives
    // [A desc, B desc]. Field names match without regard to case.
    QList<TSortKey> keys = FSortKeys;
    for (TSortKey& key : keys) {
        if (sameField(key)) {
            key.Descending = !key.Descending;
            return keys;
        }
    }
    keys << TSortKey{field, false};
    return keys;
}

bool TrDBGrid::RequestSort(const QList<TSortKey>& keys)
{
    // Without a sorter or keys nothing changes and the stored keys stay as they were.
    if (FSorter == nullptr || keys.isEmpty())
        return false;
    QStringList fields, descending;
    for (const TSortKey& key : keys) {
        fields << key.Field;
        if (key.Descending)
            descending << key.Field;
    }
    if (!FSorter->SetSort_CreateIndex(DataSet(), SortTextOf(keys),
                                      descending.join(QLatin1Char(';')),
                                      fields.join(QLatin1Char(';'))))
        return false;
    // Keys are stored and the indicator changed only after the sorter accepts, so a refused sort
    // leaves the previous state shown.
    FSortKeys = keys;
    ShowSortIndicator();
    return true;
}

void TrDBGrid::ShowSortIndicator()
{
    // Only the first key is shown in the header; when its field has no column the indicator is
    // hidden.
    const int column = FModel ? FModel->ColumnOfField(FSortKeys.value(0).Field) : -1;
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    if (column >= 0) {
        horizontalHeader()->setSortIndicator(
            column, FSortKeys.first().Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
}
