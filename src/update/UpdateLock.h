// One update at a time per program folder: a lock file beside ServerDir, made with an exclusive
// create, that names its holder. It works wherever an exclusive create does, a network share
// too, where a kernel lock of one machine would not be seen by another.
#pragma once

#include <QString>

struct TLockHolder
{
    QString Host;
    QString User;
    qint64 Pid = 0;
    QString Since; // the holder's local date and time when it took the lock
};

class TUpdateLock
{
public:
    enum class TResult
    {
        Taken,
        TakenOver, // the lock of a process of this host that is gone was replaced
        Held,      // by the holder Holder() names
        Failed,    // the lock file could not be made; Error() says why
    };

    explicit TUpdateLock(const QString& serverDir);
    ~TUpdateLock();
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;

    // Stale-lock rule: a lock is taken over only when it names this host and a process that no
    // longer runs here (or this very process, whose number a restart gave again). A lock of
    // another host, or one that cannot be read, is never taken over: whoever knows that
    // holder is gone removes the file by hand.
    TResult Acquire();
    // Removes the lock when it is still this process's.
    void Release();

    const TLockHolder& Holder() const { return FHolder; }
    const QString& Error() const { return FError; }
    const QString& Path() const { return FPath; }

private:
    bool CreateExclusive();
    bool IsStale() const;

    QString FPath;
    TLockHolder FHolder; // the other holder, or the one taken over
    QString FError;
    bool FHeld = false;
};

// "<ServerDir without its last delimiter>.lock".
QString UpdateLockPath(const QString& serverDir);
// The holder as the lock file names it; empty fields when it cannot be read.
TLockHolder ReadLockHolder(const QString& path);
