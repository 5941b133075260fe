// A lock shared by every process of the user that opens it under the same name.
#pragma once

#include <QString>

#include <memory>

// An exclusive flock on "<name>.lock" in the user's runtime folder. The wait has no time-out;
// the kernel drops the lock when its holder exits or dies, so a crash never blocks the others.
class TNamedLock
{
public:
    // Nothing when the lock file cannot be opened; error says why.
    static std::unique_ptr<TNamedLock> Open(const QString& name, QString& error);
    ~TNamedLock();
    TNamedLock(const TNamedLock&) = delete;
    TNamedLock& operator=(const TNamedLock&) = delete;

    bool Acquire(QString& error);
    bool Release(QString& error);
    QString FilePath() const { return FPath; }

private:
    TNamedLock(int fd, const QString& path) : FFd(fd), FPath(path) {}

    int FFd;
    QString FPath;
};

// $XDG_RUNTIME_DIR when it is a folder of this user, otherwise a private folder of the user
// in the temporary folder (created with mode 0700). Empty when neither can be had safely.
QString NamedLockFolder();
