/*
 * Runs gvfsd and gvfsd-fuse under dbus-run-session in a child process group, with XDG_RUNTIME_DIR
 * pointed at a private folder, and reports when the FUSE mount appears there. The shell script's
 * first step writes the session bus address into a file. Start polls that file and
 * /proc/self/mountinfo until it has seen both the address and the mount. The destructor unmounts
 * both before and after stopping the group, because the mount can outlive the daemon.
 */
#include "support/TestGvfs.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/mount.h>

#include <chrono>
#include <thread>

namespace {

// The daemons are looked up only in these two folders, not on PATH.
const QStringList DaemonFolders = {QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib/gvfs")};

QString Daemon(const QString& name)
{
    return QStandardPaths::findExecutable(name, DaemonFolders);
}

// gvfsd first, and gvfsd-fuse only once gvfsd owns its bus name: a gvfsd-fuse that came first
// would have the bus start a second gvfsd of its own.
const char* SessionScript = R"(printf '%s\n' "$DBUS_SESSION_BUS_ADDRESS" > "$1.part" &&
mv "$1.part" "$1"
"$2" --no-fuse &
gdbus wait --session --timeout 60 org.gtk.vfs.Daemon || exit 1
"$3" -f "$XDG_RUNTIME_DIR/gvfs" &
wait
)";

// Answers empty bytes when the file cannot be opened, which the callers treat as "not there yet".
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The checks run in order, so only the first missing piece is reported.
QString TTestGvfs::MissingReason()
{
    if (Daemon(QStringLiteral("gvfsd")).isEmpty())
        return QStringLiteral("gvfsd is not installed (Debian package gvfs-daemons)");
    if (Daemon(QStringLiteral("gvfsd-fuse")).isEmpty())
        return QStringLiteral("gvfsd-fuse is not installed (Debian package gvfs-fuse)");
    if (!QFile::exists(QStringLiteral("/dev/fuse")))
        return QStringLiteral("/dev/fuse is missing (a container needs --device /dev/fuse)");
    return {};
}

// cleanPath drops a trailing slash, so FuseFolder gives "/x/gvfs" rather than "/x//gvfs" and can
// match the mount point as the kernel lists it.
TTestGvfs::TTestGvfs(const QString& runtimeFolder) : FRuntime(QDir::cleanPath(runtimeFolder)) {}

TTestGvfs::~TTestGvfs()
{
    // This first unmount happens while the daemons are still running.
    Unmount();
    FSession.Stop();
    // gvfsd-fuse may have been stopped before it let go of its mount.
    Unmount();
}

bool TTestGvfs::FuseMounted() const
{
    const QByteArray mountPoint = QFile::encodeName(FuseFolder());
    // In each mountinfo line, the fifth space-separated field is the mount point.
    for (const QByteArray& line : ReadAll(QStringLiteral("/proc/self/mountinfo")).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields[4] == mountPoint)
            return true;
    }
    return false;
}

void TTestGvfs::Unmount() const
{
    // When nothing is mounted, the method returns without starting fusermount3.
    if (!FuseMounted())
        return;
    QProcess fusermount;
    // -z detaches lazily, so the mount goes even while it is busy.
    fusermount.start(QStringLiteral("fusermount3"),
                     {QStringLiteral("-u"), QStringLiteral("-z"), FuseFolder()});
    fusermount.waitForFinished(30000);
    // If fusermount3 failed or did not run, a direct lazy umount2 is tried; its result is ignored.
    if (FuseMounted())
        ::umount2(QFile::encodeName(FuseFolder()).constData(), MNT_DETACH);
}

bool TTestGvfs::Start(QString& error)
{
    // The mount point must exist before gvfsd-fuse mounts on it.
    QDir().mkpath(FuseFolder());
    // Limits the runtime folder to its owner (0700), as the XDG runtime directory rules require.
    QFile::setPermissions(FRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The script writes the address to a ".part" file and then renames it, so a read here never
    // sees half a line.
    const QString addressFile = FRuntime + QStringLiteral("/bus-address");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime);
    // After the script, "gvfs-session" becomes $0, the address file $1, gvfsd $2 and gvfsd-fuse $3
    // in the script.
    if (!FSession.Start(QStringLiteral("dbus-run-session"),
                        {QStringLiteral("--"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                         QString::fromLatin1(SessionScript), QStringLiteral("gvfs-session"),
                         addressFile, Daemon(QStringLiteral("gvfsd")),
                         Daemon(QStringLiteral("gvfsd-fuse"))},
                        environment)) {
        error = QStringLiteral("dbus-run-session does not start (Debian package dbus)");
        return false;
    }
    // Up to 600 looks 50 ms apart, about 30 s in all, ending early if the session process dies.
    for (int look = 0; look < 600 && FSession.Running(); ++look) {
        // Once the address has been read, it is kept, and only the mount is polled after that.
        if (FBusAddress.isEmpty())
            FBusAddress = QString::fromLocal8Bit(ReadAll(addressFile)).trimmed();
        if (!FBusAddress.isEmpty() && FuseMounted())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The group's output carries whatever dbus-run-session and the daemons printed.
    error = QStringLiteral("gvfsd-fuse did not mount %1: ").arg(FuseFolder()) + FSession.Output();
    return false;
}
