/*
 * Keeps a private copy of the window's list for a run to walk row by row, while the shown list is
 * followed by file name and marked as rows are done. TakeAll or TakeCurrent fills the copy, with
 * every row from the first or only the current one. Current and IsCurrentToFetch read the copy's
 * current row. MarkCurrentDone and MarkDone mark that row in the copy, then find the list's row of
 * the same name through a hash index, which is rebuilt when a lookup misses.
 */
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
    // The row number given is RecNo() plus one; an empty MD5 field gives an empty string instead
    // of the field's text.
    return {tblElencoClone.Text(UpdateRow::NomeFile), tblElencoClone.RecNo() + 1,
            tblElencoClone.Number(UpdateRow::DataNew),
            IsFieldEmpty(&tblElencoClone, UpdateRow::MD5New)
                ? QString()
                : tblElencoClone.Text(UpdateRow::MD5New)};
}

namespace {

enum class TSkip
{
    None,
    Done,
    Unnamed,
    UpToDate
};

TSkip SkipReason(const QString& state, const QString& name)
{
    // The done suffix is tested first, so a done row without a name counts as Done, not Unnamed.
    if (state.contains(UpdateState::FattoSuffix))
        return TSkip::Done;
    if (name.isEmpty())
        return TSkip::Unnamed;
    if (!IsRowToInstall(state))
        return TSkip::UpToDate;
    return TSkip::None;
}

} // namespace

bool TRunRows::IsCurrentToFetch() const
{
    switch (SkipReason(tblElencoClone.Text(UpdateRow::Stato),
                       tblElencoClone.Text(UpdateRow::NomeFile))) {
    case TSkip::None:
        return true;
    case TSkip::Done:
        DebugTrace(QStringLiteral("  già fatto, salto."));
        return false;
    case TSkip::Unnamed:
        // Unnamed rows are skipped without any trace.
        return false;
    case TSkip::UpToDate:
        DebugTrace(QStringLiteral("  non serve aggiornare, salto."));
        return false;
    }
    return false;
}

QStringList TRunRows::NamesToFetchFromCurrent() const
{
    const int state = tblElencoClone.FieldIndex(UpdateRow::Stato);
    const int name = tblElencoClone.FieldIndex(UpdateRow::NomeFile);
    QStringList names;
    // qMax keeps a negative RecNo from starting the loop below row 0; the same skip rules apply
    // here, without tracing.
    for (int row = qMax(RecNo(), 0); row < RecordCount(); ++row) {
        const QString rowName = tblElencoClone.ValueAt(row, name).toString();
        if (SkipReason(tblElencoClone.ValueAt(row, state).toString(), rowName) == TSkip::None)
            names.append(rowName);
    }
    return names;
}

namespace {

// Names are keyed by the hash of their case-folded text: the index then holds no copy of any
// name, which keeps it small enough to stay in the cache for long lists.
size_t NameKey(const QString& name)
{
    // Different names can share a key; IndexedRow compares the text itself to tell them apart.
    return qHash(name.toCaseFolded());
}

} // namespace

void TRunRows::IndexList()
{
    FListRows.clear();
    FListRows.reserve(tblElenco.RecordCount());
    const int field = tblElenco.FieldIndex(UpdateRow::NomeFile);
    for (int row = 0; row < tblElenco.RecordCount(); ++row)
        FListRows.insert(NameKey(tblElenco.ValueAt(row, field).toString()), row);
}

// The first row of that name, as Locate finds it; -1 when the index knows none (or is stale).
int TRunRows::IndexedRow(const QString& name) const
{
    const int field = tblElenco.FieldIndex(UpdateRow::NomeFile);
    int first = -1;
    const size_t key = NameKey(name);
    for (auto it = FListRows.constFind(key); it != FListRows.cend() && it.key() == key; ++it) {
        const int row = it.value();
        // Rows beyond the current count are ignored when the list has shrunk, and the smallest
        // matching row wins, because the order within a key is not row order.
        if (row < tblElenco.RecordCount() && (first < 0 || row < first) &&
            tblElenco.ValueAt(row, field).toString().compare(name, Qt::CaseInsensitive) == 0)
            first = row;
    }
    return first;
}

bool TRunRows::FollowInList(const QString& name)
{
    int row = IndexedRow(name);
    // A miss rebuilds the index once and tries again, so a name that is truly absent costs a full
    // rebuild on every call.
    if (row < 0) {
        IndexList();
        row = IndexedRow(name);
    }
    if (row >= 0)
        tblElenco.SetRecNo(row);
    return row >= 0;
}

void TRunRows::MarkCurrentDone()
{
    const auto markCurrentRow = [](TMemTable& table) {
        table.Edit();
        // The done suffix is appended to the existing state, and DataOld takes the published
        // DataNew.
        table.SetValue(UpdateRow::Stato, table.Text(UpdateRow::Stato) + UpdateState::FattoSuffix);
        table.SetValue(UpdateRow::DataOld, table.Value(UpdateRow::DataNew));
        table.Post();
    };
    markCurrentRow(tblElencoClone);
    // The copy is marked in every case; the list only when a row of that name is found.
    if (FollowInList(tblElencoClone.Text(UpdateRow::NomeFile)))
        markCurrentRow(tblElenco);
}

void TRunRows::MarkDone(int recNo)
{
    // The copy's current row is moved to recNo and left there.
    tblElencoClone.SetRecNo(recNo);
    MarkCurrentDone();
}
