/*
 * Builds folders that a test cannot change and runs code as another user, so that permission
 * failures can be tested. A read-only folder is a tmpfs that is filled and then remounted
 * read-only when running as root; for any other user, the write bits are cleared instead. Becoming
 * nobody happens in a forked child, and its exit status carries the body's result back to the
 * parent.
 */
#include "support/RestrictedAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString SystemError(const char* what)
{
    return QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromUtf8(std::strerror(errno));
}

} // namespace

TReadOnlyFolder::TReadOnlyFolder(const QString& path,
                                 const std::function<void(const QString&)>& fill)
    : FPath(path)
{
    QDir().mkpath(path);
    const QByteArray target = QFile::encodeName(path);
    // Permission bits bind an ordinary user, and only root may mount.
    if (::geteuid() != 0) {
        fill(path);
        ::chmod(target.constData(), 0555);
        return;
    }
    // The tmpfs hides what was in the folder, and it stays writable until the remount below.
    if (::mount("tmpfs", target.constData(), "tmpfs", 0, "size=1m") != 0) {
        FProblem = SystemError("mount tmpfs");
        return;
    }
    FMounted = true;
    fill(path);
    if (::mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        FProblem = SystemError("remount read-only");
}

// A lazy detach unmounts even while files are still open; on the other path, the write bits come
// back so the folder can be removed.
TReadOnlyFolder::~TReadOnlyFolder()
{
    const QByteArray target = QFile::encodeName(FPath);
    if (FMounted)
        ::umount2(target.constData(), MNT_DETACH);
    else
        ::chmod(target.constData(), 0755);
}

QString WhyNoUnprivilegedUser()
{
    if (::geteuid() == 0)
        return {};
    return QStringLiteral("needs root to run a child as the user nobody (uid %1 is not root; run "
                          "the tests as root or with scripts/test)")
        .arg(::geteuid());
}

std::optional<int> RunAsUnprivilegedUser(const std::function<int()>& body)
{
    if (!WhyNoUnprivilegedUser().isEmpty())
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        // Extra groups go first, then the group, then the user, since after setuid the process
        // could no longer change its group. Exit 254 tells the parent that the switch failed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
            ::getuid() != 65534)
            ::_exit(254);
        ::_exit(body() & 0xFF);
    }
    int status = 0;
    // A child killed by a signal, or one that could not become nobody, gives no result.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 254)
        return std::nullopt;
    return WEXITSTATUS(status);
}

void OpenPathToEveryone(const QString& path)
{
    const QString top = QDir::tempPath();
    // Walks up from path to the temporary folder, without touching that folder itself; a path
    // outside it is left alone.
    for (QString current = path; current.startsWith(top) && current != top;
         current = QFileInfo(current).path())
        ::chmod(QFile::encodeName(current).constData(), 0755);
}
