// The in-house data grid: a table view over an in-memory table, sorted from its titles.
#pragma once

#include "base/MemTable.h"

#include <QTableView>

class TMemTableModel;

// Carries out the sort requests of a grid; the grid does not own it.
class TrDBGridSorter
{
public:
    virtual ~TrDBGridSorter() = default;
    // SortString as "F1;F2 DESC", SortFields "F1;F2", DescendingFields "F2"; answers whether
    // the sort was accepted.
    virtual bool SetSort_CreateIndex(TMemTable* DataSet, const QString& SortString,
                                     const QString& DescendingFields,
                                     const QString& SortFields) = 0;
};

enum TOpzioneGriglia : unsigned
{
    dgTitleClick = 0x1,
};
Q_DECLARE_FLAGS(TOpzioniGriglia, TOpzioneGriglia)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpzioniGriglia)

class TrDBGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TrDBGrid(QWidget* parent = nullptr);

    // Shows the table through a model owned by the grid; the grid's current row and the
    // table's current record follow each other.
    void SetDataSet(TMemTable* table);
    TMemTable* DataSet() const;
    TMemTableModel* MemTableModel() const { return FModel; }
    QString FieldOfColumn(int column) const;

    // Column layout by field name: a width in characters of the grid's font ("0" wide, plus
    // the cell's padding), and whether the column shows at all.
    void SetDisplayWidth(const QString& field, int characters);
    void SetFieldVisible(const QString& field, bool visible);

    TOpzioniGriglia Options() const { return FOptions; }
    void SetOptions(TOpzioniGriglia options) { FOptions = options; }

    void SetSorter(TrDBGridSorter* sorter) { FSorter = sorter; }
    TrDBGridSorter* Sorter() const { return FSorter; }

    // A click on a column title: TitleClick first, then a sort request. A plain click sorts on
    // that column alone, ascending, or descending when it already was the ascending sort;
    // with Shift the column is added to the sort, or its direction turned when it is there.
    void ClickTitle(int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Asks the sorter for these keys; remembers them when it accepts.
    bool RequestSort(const QList<TSortKey>& keys);
    const QList<TSortKey>& SortKeys() const { return FSortKeys; }

signals:
    void TitleClick(int column);

private:
    QList<TSortKey> NextSortKeys(const QString& field, Qt::KeyboardModifiers modifiers) const;
    void ShowSortIndicator();
    void FollowTableRow(int row);
    void FollowViewRow(const QModelIndex& current);

    TMemTableModel* FModel = nullptr;
    TrDBGridSorter* FSorter = nullptr;
    TOpzioniGriglia FOptions = dgTitleClick;
    QList<TSortKey> FSortKeys;
};
