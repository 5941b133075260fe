// The sorter a grid extension installs: carries out title-click sorts on the grid's table.
#pragma once

#include "ui/RDBGrid.h"

#include <functional>

// Called with the grid, the clicked column's index and its field name.
using TTitleBtnClick = std::function<void(TrDBGrid* grid, int column, const QString& field)>;

// Sorts the table on a sort text (see util/SortText.h). All fields in one direction use the
// table's own sort; mixed directions sort on every key with the grid's value comparison and
// keep the current record number. Nothing happens for a missing or empty table or an empty
// text. False, with a trace line, when the text names a field the table does not have.
bool SortDataSetOnFields(TMemTable* DataSet, const QString& sortText);

class TrDBGridSorter_Dataset : public TrDBGridSorter
{
public:
    explicit TrDBGridSorter_Dataset(TrDBGrid* grid) : fGriglia(grid) {}

    bool SetSort_CreateIndex(TMemTable* DataSet, const QString& SortString,
                             const QString& DescendingFields, const QString& SortFields) override;

    const QString& SortStringCurrent() const { return fSortStringCurrent; }

    TrDBGrid* fGriglia = nullptr;
    int Clicked_ColumnIndex = 0;
    QString Clicked_ColumnField;
    TTitleBtnClick FOnTitleBtnClick;

private:
    void CallTitleButton();

    QString fSortStringCurrent;
};
