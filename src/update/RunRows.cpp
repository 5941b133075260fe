#include "update/RunRows.h"

#include "base/DebugTrace.h"
#include "base/FieldEmpty.h"
#include "update/UpdateRow.h"

TRunRows::TRunRows(TMemTable& rows) : tblElenco(rows) {}

void TRunRows::TakeAll()
{
    tblElencoClone.CopyStructureFrom(tblElenco);
    tblElenco.First();
    tblElencoClone.CopyRowsFrom(tblElenco);
    tblElencoClone.First();
}

void TRunRows::TakeCurrent()
{
    tblElencoClone.CopyStructureFrom(tblElenco);
    tblElencoClone.CopyCurrentRowFrom(tblElenco);
}

TRowToFetch TRunRows::Current() const
{
    return {tblElencoClone.Text(UpdateRow::NomeFile), tblElencoClone.RecNo() + 1,
            tblElencoClone.Number(UpdateRow::DataNew),
            IsFieldEmpty(&tblElencoClone, UpdateRow::MD5New)
                ? QString()
                : tblElencoClone.Text(UpdateRow::MD5New)};
}

bool TRunRows::IsCurrentToFetch() const
{
    const QString state = tblElencoClone.Text(UpdateRow::Stato);
    if (state.contains(UpdateState::FattoSuffix)) {
        DebugTrace(QStringLiteral("  già fatto, salto."));
        return false;
    }
    if (tblElencoClone.Text(UpdateRow::NomeFile).isEmpty())
        return false;
    if (!IsRowToInstall(state)) {
        DebugTrace(QStringLiteral("  non serve aggiornare, salto."));
        return false;
    }
    return true;
}

void TRunRows::IndexList()
{
    FListRows.clear();
    FListRows.reserve(tblElenco.RecordCount());
    const int field = tblElenco.FieldIndex(UpdateRow::NomeFile);
    // Backwards, so the first of equal names wins, as with Locate.
    for (int row = tblElenco.RecordCount() - 1; row >= 0; --row)
        FListRows.insert(tblElenco.ValueAt(row, field).toString().toCaseFolded(), row);
}

bool TRunRows::FollowInList(const QString& name)
{
    const QString key = name.toCaseFolded();
    const int field = tblElenco.FieldIndex(UpdateRow::NomeFile);
    const auto indexedRow = [&] {
        const auto found = FListRows.constFind(key);
        if (found == FListRows.cend() || found.value() >= tblElenco.RecordCount() ||
            tblElenco.ValueAt(found.value(), field).toString().compare(name, Qt::CaseInsensitive))
            return -1;
        return found.value();
    };
    int row = indexedRow();
    if (row < 0) {
        IndexList();
        row = indexedRow();
    }
    if (row >= 0)
        tblElenco.SetRecNo(row);
    return row >= 0;
}

void TRunRows::MarkCurrentDone()
{
    const auto markCurrentRow = [](TMemTable& table) {
        table.Edit();
        table.SetValue(UpdateRow::Stato, table.Text(UpdateRow::Stato) + UpdateState::FattoSuffix);
        table.SetValue(UpdateRow::DataOld, table.Value(UpdateRow::DataNew));
        table.Post();
    };
    markCurrentRow(tblElencoClone);
    if (FollowInList(tblElencoClone.Text(UpdateRow::NomeFile)))
        markCurrentRow(tblElenco);
}

void TRunRows::MarkDone(int recNo)
{
    tblElencoClone.SetRecNo(recNo);
    MarkCurrentDone();
}
