// The backup copies beside ServerDir (".old-1" newest to ".old-5" oldest) and their check.
#pragma once

#include <QString>

class IUpdateScreen;

// The shell copy; source may end in "/*.*" to copy a folder's contents into target.
bool CopiaCartella(const QString& source, const QString& target);

class TBackupCopies
{
public:
    enum class TOutcome
    {
        Stopped,    // refused, not confirmed, or the rotation failed: nothing to enable
        Copied,     // ServerDir is in ".old-1"
        CopyFailed, // the rotation is done but the copy is not
        Locked,     // another backup or run of ServerDir holds its lock: nothing was done
    };

    // serverDir as configured, with its trailing "/".
    TBackupCopies(const QString& serverDir, IUpdateScreen& screen);

    // Asks, drops the oldest copy, shifts the others and copies ServerDir into ".old-1".
    TOutcome EseguiCopiaRiserva();
    // True when ServerDir's newest backup copy was made today.
    bool ControllaCopiaRiserva();

    QString BackupFolder(int n) const;

private:
    QString ConfirmationText() const;
    bool RemoveOldestBackup();
    bool ShiftBackups();

    QString FServerFolder; // without its trailing "/"
    IUpdateScreen& FScreen;
};
