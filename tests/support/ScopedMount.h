// A small tmpfs mounted for one test: a full disk or a read-only folder that fails even for
// root (which ignores permission bits). Needs the right to mount; tests skip without it.
#pragma once

#include <QString>
#include <QTemporaryDir>

class TScopedMount
{
public:
    // options as for mount -o, for example "size=64k" or "ro".
    explicit TScopedMount(const QString& options);
    ~TScopedMount();
    TScopedMount(const TScopedMount&) = delete;
    TScopedMount& operator=(const TScopedMount&) = delete;

    bool Mounted() const { return FMounted; }
    QString Path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    bool FMounted = false;
};
