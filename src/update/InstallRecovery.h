// What an interrupted installation left beside and inside ServerDir, put right when the program
// starts and when a run begins: a journal's renames finished, copy temporaries removed.
#pragma once

#include "update/InstallJournal.h"

#include <QStringList>

class IUpdateScreen;

class TInstallRecovery
{
public:
    TInstallRecovery(const QString& serverDir, IUpdateScreen& screen);

    // Finishes a journal's renames, then removes the temporaries of interrupted copies in
    // ServerDir and in the newest backup; tells and logs what it did. False, told with what
    // to do, when a journal cannot be finished: no run may start until it is resolved.
    bool Recover();

private:
    bool RollForward();
    // The first entry whose temporary (or, once renamed, target) is missing or not its bytes.
    QString DamagedEntry(const QList<TJournalEntry>& entries) const;
    bool ReportDamaged(const QString& what);
    void RemoveLeftovers();

    QString FServerDir; // with its trailing "/"
    IUpdateScreen& FScreen;
};
