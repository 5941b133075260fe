// A private D-Bus session with gvfsd and gvfsd-fuse, as a child of the test: what a desktop
// session gives the share connection.
#pragma once

#include "support/ProcessGroup.h"

#include <QProcessEnvironment>
#include <QString>

class TTestGvfs
{
public:
    // Why GVFS cannot run here (no gvfsd, no gvfsd-fuse, no /dev/fuse), or empty text.
    static QString MissingReason();

    // runtimeFolder becomes XDG_RUNTIME_DIR; the FUSE folder is its "gvfs".
    explicit TTestGvfs(const QString& runtimeFolder);
    // Unmounts the FUSE folder, then stops the bus and every daemon on it.
    ~TTestGvfs();

    bool Start(QString& error);
    QString FuseFolder() const { return FRuntime + QStringLiteral("/gvfs"); }
    // What XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS must say for gio to use this session.
    QString RuntimeFolder() const { return FRuntime; }
    QString BusAddress() const { return FBusAddress; }

private:
    bool FuseMounted() const;
    void Unmount() const;

    QString FRuntime;
    QString FBusAddress;
    TProcessGroup FSession;
};
