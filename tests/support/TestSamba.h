// A real Samba server sharing one folder on 127.0.0.1, for one user, as a child of the test.
#pragma once

#include "support/ProcessGroup.h"

#include <QString>

class TTestSamba
{
public:
    // The smbd program, or empty text when Samba is not installed.
    static QString Program();

    // workFolder holds smb.conf, the user database, locks and logs; folder is shared as share.
    TTestSamba(const QString& workFolder, const QString& share, const QString& folder);
    ~TTestSamba() { FSmbd.Stop(); }

    // Adds user with password and starts smbd on a free port; false with the reason otherwise.
    bool Start(const QString& user, const QString& password, QString& error);
    int Port() const { return FPort; }
    // "//127.0.0.1:port/share"
    QString ShareRoot() const;

private:
    QString WriteConfig(int port) const;
    bool AddUser(const QString& config, const QString& user, const QString& password,
                 QString& error) const;
    bool StartOn(int port, const QString& config, QString& error);

    QString FWork;
    QString FShare;
    QString FFolder;
    int FPort = -1;
    TProcessGroup FSmbd;
};
