// The rows of one run: a copy of the list taken when the run starts (tblElencoClone), walked
// in order, and the list the window shows (tblElenco), followed and marked as rows are done.
#pragma once

#include "base/MemTable.h"
#include "update/FileFetcher.h"

#include <QHash>
#include <QStringList>

class TRunRows
{
public:
    explicit TRunRows(TMemTable& tblElenco);

    // Every row of the list, or only its current one.
    void TakeAll();
    void TakeCurrent();

    bool Eof() const { return tblElencoClone.Eof(); }
    void Next() { tblElencoClone.Next(); }
    int RecNo() const { return tblElencoClone.RecNo(); }
    int RecordCount() const { return tblElencoClone.RecordCount(); }

    TRowToFetch Current() const;
    // False, with the reason on the trace, for a row done already or not to install.
    bool IsCurrentToFetch() const;
    // The names of the rows still to fetch, from the current one to the end, in order.
    QStringList NamesToFetchFromCurrent() const;
    // Makes the list's row of that name current, as Locate does, by a lookup.
    bool FollowInList(const QString& name);
    // ", fatto" and the published time as the installed one, in the copy and in the list.
    void MarkCurrentDone();
    // The same for the copy's row recNo (as RecNo() answered), once its file is installed.
    void MarkDone(int recNo);

private:
    void IndexList();
    int IndexedRow(const QString& name) const;

    TMemTable& tblElenco;
    TMemTable tblElencoClone;
    // Rows of the list by the hash of their case-folded name; built again when the list changed
    // under the run (the grid sorts it when a title is clicked).
    QMultiHash<size_t, int> FListRows;
};
