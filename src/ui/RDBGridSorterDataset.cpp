/*
 * Sorts a TMemTable from a sort text and serves as a grid's sorter for title clicks. A text whose
 * keys all share one direction goes to the table's own single-direction sort. Mixed directions go
 * through a key-by-key sort with a date-aware comparison, and the current record number is
 * restored afterwards. The sorter refuses when its grid lacks the dgTitleClick option. It hands
 * the click to a callback instead of sorting when the grid is named GridRicerca.
 */
#include "ui/RDBGridSorterDataset.h"

#include "base/DebugTrace.h"
#include "base/SortText.h"
#include "base/ValueCompare.h"

namespace {

// Grid name compared case-insensitively with the grid's objectName.
const QLatin1String GrigliaDiRicerca("GridRicerca");

bool AllSameDirection(const QList<TSortKey>& keys, bool& descending)
{
    // An empty list counts as all the same direction, ascending.
    descending = !keys.isEmpty() && keys.first().Descending;
    for (const TSortKey& key : keys) {
        if (key.Descending != descending)
            return false;
    }
    return true;
}

bool FieldsExist(const TMemTable& table, const QList<TSortKey>& keys)
{
    for (const TSortKey& key : keys) {
        // Stops at the first missing field and traces only that one.
        if (table.FieldIndex(key.Field) < 0) {
            DebugTrace(QStringLiteral("*** SortOnFields: il campo \"") + key.Field +
                       QStringLiteral("\" non esiste"));
            return false;
        }
    }
    return true;
}

int CompareCells(const QVariant& a, const QVariant& b, TFieldKind kind)
{
    if (kind != TFieldKind::DateTime)
        return CompareValues(a, b);
    const auto wrap = [](const QVariant& v) {
        // Date cells are compared through DateTimeVariant of their stored number; invalid values
        // are passed on unchanged.
        return v.isValid() ? DateTimeVariant(v.toDouble()) : v;
    };
    return CompareValues(wrap(a), wrap(b));
}

void SortOneDirection(TMemTable& table, const QString& text, const QList<TSortKey>& keys,
                      bool descending)
{
    DebugTrace(QStringLiteral("SortOnFields originale - inizio. \"") + text + QLatin1Char('"'));
    const QString fields = SortFieldList(keys);
    DebugTrace(QStringLiteral("campipuliti=") + fields);
    table.SortOnFields(fields, descending);
}

void SortMixedDirections(TMemTable& table, const QString& text, const QList<TSortKey>& keys)
{
    DebugTrace(QStringLiteral("SortOnFields rifatto - inizio. ") + text);
    // The record number is taken before sorting and set again afterwards, so the same position,
    // not necessarily the same record, stays current.
    const int recNo = table.RecNo();
    table.Post();
    // Controls are disabled for the length of the sort and enabled again at the end.
    table.DisableControls();
    DebugTrace(QStringLiteral("SortOnFields: FIndexList.Count=%1   AscDescIndexList.Count=%2")
                   .arg(keys.size())
                   .arg(keys.size()));
    table.SortOnKeys(keys, CompareCells);
    table.SetRecNo(recNo);
    table.EnableControls();
    DebugTrace(QStringLiteral("SortOnFields - fine"));
}

} // namespace

bool SortDataSetOnFields(TMemTable* DataSet, const QString& sortText)
{
    // Nothing to sort counts as success, so the caller still goes on to move to the first row.
    if (DataSet == nullptr || DataSet->FieldCount() == 0 || DataSet->RecordCount() == 0 ||
        sortText.isEmpty())
        return true;
    // The text is upper-cased before parsing, so the keys carry upper-case field names and a
    // lower-case "desc" is read as well.
    const QString text = sortText.toUpper();
    const QList<TSortKey> keys = ParseSortText(text);
    if (keys.isEmpty())
        return true;
    if (!FieldsExist(*DataSet, keys))
        return false;
    bool descending = false;
    if (AllSameDirection(keys, descending))
        SortOneDirection(*DataSet, text, keys, descending);
    else
        SortMixedDirections(*DataSet, text, keys);
    return true;
}

bool TrDBGridSorter_Dataset::SetSort_CreateIndex(TMemTable* DataSet, const QString& SortString,
                                                 const QString& DescendingFields,
                                                 const QString& SortFields)
{
    DebugTrace(QStringLiteral("TrDBGridSorter_Dataset.SetSort_CreateIndex - SortString=\"") +
               SortString + QStringLiteral("\"  SortFields=\"") + SortFields +
               QStringLiteral("\"  DescendingFields=\"") + DescendingFields + QLatin1Char('"'));
    const QString gridName = fGriglia ? fGriglia->objectName() : QString();
    // Without a grid or with dgTitleClick unset the request is refused, and the grid then keeps
    // its previous sort keys.
    if (!fGriglia || !fGriglia->Options().testFlag(dgTitleClick)) {
        DebugTrace(QStringLiteral("...in ") + gridName +
                   QStringLiteral(".Options non è indicato dgTitleClick quidni non metto in "
                                  "ordine sul click del titolo colonna."));
        return false;
    }
    // Remembered before the branch, so SortStringCurrent also reflects requests handed to the
    // title-button callback.
    fSortStringCurrent = SortString;
    if (gridName.compare(GrigliaDiRicerca, Qt::CaseInsensitive) == 0) {
        // The search grid does not sort here: the callback decides, and the request counts as
        // accepted.
        CallTitleButton();
        return true;
    }
    // The sort text is rebuilt from the field lists; SortString is only traced and remembered.
    if (!SortDataSetOnFields(DataSet, BuildSortText(SortFields, DescendingFields)))
        return false;
    // After a sort the grid starts again from its first row.
    if (DataSet)
        DataSet->First();
    return true;
}

void TrDBGridSorter_Dataset::CallTitleButton()
{
    if (!Clicked_ColumnField.isEmpty())
        DebugTrace(QStringLiteral("Clicked_ColumnField=") + Clicked_ColumnField);
    // Passes the stored Clicked_ColumnIndex and Clicked_ColumnField as they are; without a
    // callback the click has no effect.
    if (FOnTitleBtnClick)
        FOnTitleBtnClick(fGriglia, Clicked_ColumnIndex, Clicked_ColumnField);
}
