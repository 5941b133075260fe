#include "platform/ShellCopy.h"

#include "base/DebugTrace.h"
#include "platform/DirectoryEntries.h"
#include "platform/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString WithoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool LStat(const QString& path, struct stat& info)
{
    return ::lstat(Encoded(path).constData(), &info) == 0;
}

// Windows masks, without regard to case; "*" and "*.*" take everything.
bool MaskMatches(const QString& name, const QString& mask)
{
    if (mask == QLatin1String("*") || mask == QLatin1String("*.*"))
        return true;
    return QDir::match(mask, name);
}

class TCopier
{
public:
    bool Ok = true;

    void Entry(const QString& from, const QString& to)
    {
        struct stat info = {};
        if (!LStat(from, info))
            return Fail("sorgente mancante", from);
        if (S_ISLNK(info.st_mode))
            return Link(from, to);
        if (S_ISDIR(info.st_mode))
            return Folder(from, to, QStringLiteral("*"));
        File(from, to);
    }

    // The target the caller named may be a link to a folder (a program folder often is);
    // below it a link is never followed, so nothing is written outside the target tree.
    void Folder(const QString& from, const QString& to, const QString& mask, bool topLevel = false)
    {
        struct stat info = {};
        const auto statTarget = [&] {
            return topLevel ? ::stat(Encoded(to).constData(), &info) == 0 : LStat(to, info);
        };
        if (!statTarget() && ::mkdir(Encoded(to).constData(), 0777) != 0)
            return Fail("cartella non creata", to);
        if (!statTarget() || !S_ISDIR(info.st_mode))
            return Fail("non è una cartella", to);
        // A temporary of an interrupted copy in the source is nobody's file: never copied on.
        const bool listed = PlatformListDirectory(from, [&](const TDirectoryEntry& entry) {
            if (MaskMatches(entry.Name, mask) && !PlatformIsCopyTemporary(entry.Name))
                Entry(from + QLatin1Char('/') + entry.Name, to + QLatin1Char('/') + entry.Name);
            return true;
        });
        if (!listed)
            Fail("cartella non leggibile", from);
        // A folder's files go into place together once it is copied, so a kill later in the
        // tree leaves whole folders old or new.
        QSet<QString> touched = Settle();
        touched.insert(to);
        SyncFolders(touched);
    }

private:
    void Fail(const char* why, const QString& path)
    {
        Ok = false;
        DebugTrace(QStringLiteral("*** Copia: %1 \"%2\" (%3)")
                       .arg(QString::fromUtf8(why), path, QString::fromUtf8(std::strerror(errno))));
    }

    // Each copy waits under its temporary name until Settle has synced it, so a power cut
    // leaves the old file or the whole new one, never an empty one under the old name.
    void File(const QString& from, const QString& to)
    {
        const TTemporaryCopy copy = PlatformCopyToTemporary(from, to, TCopySync::Writeback);
        if (copy.Path.isEmpty()) {
            DebugTrace(QStringLiteral("*** Copia: \"%1\" (%2)").arg(to, copy.Error));
            Ok = false;
            return;
        }
        FWaiting << TWaitingCopy{copy.Path, to};
    }

public:
    // The waiting copies synced together (one after the other, each would wait for a commit of
    // the file system's journal of its own) and renamed into place; answers the folders they
    // went into, for the caller to sync.
    QSet<QString> Settle()
    {
        QStringList temporaries;
        for (const TWaitingCopy& copy : std::as_const(FWaiting))
            temporaries << copy.Temporary;
        const TSyncFailure failure = PlatformSyncFiles(temporaries);
        QSet<QString> folders;
        for (qsizetype n = 0; n < FWaiting.size(); ++n) {
            const TWaitingCopy& copy = FWaiting.at(n);
            const bool synced = failure.Index < 0 || n < failure.Index;
            if (synced && ::rename(Encoded(copy.Temporary).constData(),
                                   Encoded(copy.Target).constData()) == 0) {
                folders.insert(QFileInfo(copy.Target).path());
                continue;
            }
            ::unlink(Encoded(copy.Temporary).constData());
            Fail(synced ? "copia non riuscita" : "copia non sincronizzata", copy.Target);
        }
        FWaiting.clear();
        return folders;
    }

    void SyncFolders(const QSet<QString>& folders)
    {
        for (const QString& folder : folders) {
            if (!PlatformSyncFolder(folder))
                Fail("cartella non sincronizzata", folder);
        }
    }

private:
    struct TWaitingCopy
    {
        QString Temporary;
        QString Target;
    };
    QList<TWaitingCopy> FWaiting;

    void Link(const QString& from, const QString& to)
    {
        char pointsTo[PATH_MAX];
        const ssize_t length = ::readlink(Encoded(from).constData(), pointsTo, sizeof pointsTo - 1);
        if (length < 0)
            return Fail("collegamento non leggibile", from);
        pointsTo[length] = '\0';
        // A unique name first, then the link in its place.
        QByteArray temporary = PlatformCopyTemporaryPattern(to);
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return Fail("collegamento non creato", to);
        ::close(fd);
        ::unlink(temporary.constData());
        if (::symlink(pointsTo, temporary.constData()) == 0 &&
            ::rename(temporary.constData(), Encoded(to).constData()) == 0)
            return;
        ::unlink(temporary.constData());
        Fail("collegamento non creato", to);
    }
};

// The canonical form of a path whose last parts may not exist yet.
QString Resolved(const QString& path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        rest = QLatin1Char('/') + QFileInfo(existing).fileName() + rest;
        existing = QFileInfo(existing).path();
    }
    return QFileInfo(existing).canonicalFilePath() + rest;
}

// Copying a folder into itself would never end.
bool IsInside(const QString& inner, const QString& outer)
{
    const QString a = Resolved(inner);
    const QString b = Resolved(outer);
    return a == b || a.startsWith(b + QLatin1Char('/'));
}

} // namespace

bool PlatformShellCopy(const QString& source, const QString& target)
{
    const QString from = WithoutTrailingSlash(source);
    const QString to = WithoutTrailingSlash(target);
    if (from.isEmpty() || to.isEmpty())
        return false;
    TCopier copier;
    const QFileInfo sourceInfo(from);
    const QString mask = sourceInfo.fileName();
    if (mask.contains(QLatin1Char('*')) || mask.contains(QLatin1Char('?'))) {
        const QString folder = sourceInfo.path();
        if (!QFileInfo(folder).isDir() || IsInside(to, folder))
            return false;
        copier.Folder(folder, to, mask, true);
        return copier.Ok;
    }
    if (!sourceInfo.exists() && !sourceInfo.isSymLink())
        return false;
    const QFileInfo targetInfo(to);
    const QString destination =
        targetInfo.isDir() ? to + QLatin1Char('/') + sourceInfo.fileName() : to;
    if (sourceInfo.isDir() && !sourceInfo.isSymLink() && IsInside(destination, from))
        return false;
    copier.Entry(from, destination);
    copier.SyncFolders(copier.Settle()); // a lone file; a folder settled itself
    return copier.Ok;
}

bool PlatformRemoveTree(const QString& path)
{
    if (path.isEmpty())
        return false;
    std::error_code error;
    const std::filesystem::path name(Encoded(path).toStdString());
    std::filesystem::remove_all(name, error);
    return std::filesystem::symlink_status(name, error).type() ==
           std::filesystem::file_type::not_found;
}
