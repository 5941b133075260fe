/*
 * Mounts a tmpfs with the given options over a fresh temporary folder and unmounts it when the
 * object goes; Mounted reports whether the mount worked.
 */
#include "support/ScopedMount.h"

#include <QFile>

#include <sys/mount.h>

TScopedMount::TScopedMount(const QString& options)
{
    if (!FDir.isValid())
        return;
    const QByteArray data = options.toLatin1();
    unsigned long flags = 0;
    // ro is also passed as MS_RDONLY, since read-only is a mount flag.
    if (options.split(QLatin1Char(',')).contains(QStringLiteral("ro")))
        flags |= MS_RDONLY;
    FMounted = ::mount("tmpfs", QFile::encodeName(FDir.path()).constData(), "tmpfs", flags,
                       data.constData()) == 0;
}

TScopedMount::~TScopedMount()
{
    if (FMounted)
        ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
}
