/*
 * Installs staged files into ServerDir in two phases. In the first phase, Install places each
 * staged file under a temporary beside its target, checks its size and CRC-32 against the fetch's
 * checks, syncs every temporary, and only then writes the journal. Until the journal exists, a
 * failure is undone by removing the temporaries and the folders created for them. The second phase
 * is FinishJournaledRenames, shared with recovery: it renames each temporary over its target,
 * skipping entries already renamed, syncs the folders involved and removes the journal. FEntries
 * grows as files are placed and serves both as the journal's content and as Undo's list.
 */
#include "update/JournaledInstall.h"

#include "base/DebugTrace.h"
#include "files/GzipFile.h"
#include "files/IOUtils.h"
#include "platform/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QString ParentOf(const QString& relative)
{
    // For "a/b/c.dll" this gives "a/b"; a name without "/" gives an empty parent, standing for
    // ServerDir itself.
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

// What ended up in a temporary. A CRC-32 is what zlib already checked against the gzip
// trailer when the file was fetched, and costs far less than a second MD5 of hundreds of
// megabytes.
struct TPlacedBytes
{
    qint64 Size = 0;
    TCrc32 Crc;
    bool Read = true;
};

void ReadPlacedBytes(const QString& path, TPlacedBytes& placed)
{
    QFile file(path);
    placed.Read = file.open(QIODevice::ReadOnly);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    qint64 got = 0;
    // The file is read in chunks of 1 MiB; a read error returns -1, which ends the loop with got
    // left non-zero.
    while (placed.Read && (got = file.read(chunk.data(), chunk.size())) > 0) {
        placed.Size += got;
        placed.Crc.AddData(QByteArrayView(chunk.constData(), got));
    }
    // Read stays true only when the file opened and the last read returned 0 at its end, so an
    // error partway through marks the bytes unread.
    placed.Read = placed.Read && got == 0;
}

// The staged file under a hidden temporary beside its target: moved there when the staging
// folder is on ServerDir's file system (as when the program runs on the file server itself),
// else copied, with its writeback started.
TTemporaryCopy PlaceBesideTarget(const QString& staged, const QString& target, TPlacedBytes& placed)
{
    const TTemporaryCopy moved = PlatformMoveToTemporary(staged, target);
    // After a move no copy callback has counted the bytes, so they are read back from the
    // temporary.
    if (!moved.Path.isEmpty())
        ReadPlacedBytes(moved.Path, placed);
    // A move that failed with an error is returned as it is; only an empty path with no error
    // falls back to a copy.
    if (!moved.Path.isEmpty() || !moved.Error.isEmpty())
        return moved;
    // The callback sees each chunk as it is copied, so size and CRC are computed without reading
    // the file a second time.
    return PlatformCopyToTemporary(staged, target, TCopySync::Writeback, [&](QByteArrayView bytes) {
        placed.Size += bytes.size();
        placed.Crc.AddData(bytes);
    });
}

bool AlreadyRenamed(const QString& serverDir, const TJournalEntry& entry)
{
    qint64 size = 0;
    // A temporary that still exists means not yet renamed, whatever the target holds; because of
    // the short-circuit, the target's MD5 is computed only when the temporary is gone.
    return !QFileInfo::exists(serverDir + entry.Temporary) &&
           FileMd5Hex(serverDir + entry.Target, size) == entry.Md5Hex && size == entry.Size;
}

} // namespace

bool FinishJournaledRenames(const QString& serverDir, const QList<TJournalEntry>& entries,
                            QStringList& completed, QString& error)
{
    QSet<QString> folders;
    for (const TJournalEntry& entry : entries) {
        // The folder of every entry is collected, including entries already renamed, so a recovery
        // also syncs folders whose renames happened before the interruption.
        folders.insert(ParentOf(entry.Target));
        if (AlreadyRenamed(serverDir, entry))
            continue;
        const QByteArray from = QFile::encodeName(serverDir + entry.Temporary);
        if (std::rename(from.constData(), QFile::encodeName(serverDir + entry.Target)) != 0) {
            // errno is read right after the failing rename. The remaining entries are not
            // attempted and the journal stays for the next recovery.
            error = entry.Target + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        completed << entry.Target;
    }
    for (const QString& folder : std::as_const(folders)) {
        // The folders are synced so that the renames are on disk before the journal is removed; an
        // empty folder name syncs ServerDir itself.
        if (!PlatformSyncFolder(serverDir + folder)) {
            error =
                serverDir + folder + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
            return false;
        }
    }
    // Its result is ignored: a journal left behind is handled by the next recovery, which treats
    // entries whose temporary is gone and whose target matches as already renamed.
    RemoveInstallJournal(InstallJournalPath(serverDir));
    return true;
}

TJournaledInstall::TJournaledInstall(const QString& stagedFolder,
                                     const QList<TFileToInstall>& files, const QString& serverDir)
    : FStaged(FolderWithoutDelimiter(stagedFolder)), FFiles(files),
      FServerDir(FolderWithoutDelimiter(serverDir) + QLatin1Char('/'))
{
}

QStringList TJournaledInstall::Installed() const
{
    QStringList names;
    for (const TJournalEntry& entry : FEntries)
        names << entry.Target;
    return names;
}

bool TJournaledInstall::Fail(const QString& relative, const QString& cause)
{
    // The message carries the full path, for example "/srv/app/" + "bin/x.dll" + ": " + the cause.
    FError = FServerDir + relative + QStringLiteral(": ") + cause;
    DebugTrace(QStringLiteral("*** Installazione: ") + FError);
    return false;
}

void TJournaledInstall::Undo()
{
    for (const TJournalEntry& entry : std::as_const(FEntries))
        QFile::remove(FServerDir + entry.Temporary);
    // Folders are removed in reverse order of creation, deepest first; rmdir removes only empty
    // folders, so a folder that holds other files stays.
    for (auto folder = FMadeFolders.crbegin(); folder != FMadeFolders.crend(); ++folder)
        QDir().rmdir(FServerDir + *folder);
    FEntries.clear();
    FMadeFolders.clear();
}

bool TJournaledInstall::MakeFoldersFor(const QString& relative)
{
    const QString parent = ParentOf(relative);
    // The recursion stops at ServerDir or at the first existing ancestor; missing folders are then
    // created from the top down and recorded in that order.
    if (parent.isEmpty() || QFileInfo(FServerDir + parent).isDir())
        return true;
    if (!MakeFoldersFor(parent))
        return false;
    if (!QDir().mkdir(FServerDir + parent))
        return Fail(parent, QString::fromLocal8Bit(strerror(errno)));
    FMadeFolders << parent;
    return true;
}

bool TJournaledInstall::StageFile(const TFileToInstall& file)
{
    const QString& relative = file.Relative;
    const QString target = FServerDir + relative;
    // A symbolic link that points to a folder is not refused here.
    if (QFileInfo(target).isDir() && !QFileInfo(target).isSymLink())
        return Fail(relative, QStringLiteral("è una cartella"));
    if (!MakeFoldersFor(relative))
        return false;
    const QString staged = FStaged + QLatin1Char('/') + relative;
    if (!QFileInfo(staged).isFile())
        return Fail(relative, QStringLiteral("file preparato non leggibile"));
    TPlacedBytes placed;
    const TTemporaryCopy temporary = PlaceBesideTarget(staged, target, placed);
    if (temporary.Path.isEmpty())
        return Fail(relative, temporary.Error);
    // The entry is recorded before the byte check so that Undo also removes this temporary when
    // the check fails.
    FEntries << TJournalEntry{temporary.Path.mid(FServerDir.size()), relative, file.Content.Size,
                              file.Content.Md5Hex};
    // A staged file changed since the fetch checked it never reaches the journal.
    if (!placed.Read || placed.Size != file.Content.Size ||
        placed.Crc.Result() != file.Content.Crc32)
        return Fail(relative, QStringLiteral("il file preparato è cambiato dopo il controllo"));
    return true;
}

bool TJournaledInstall::StageAll()
{
    for (const TFileToInstall& file : std::as_const(FFiles)) {
        if (!StageFile(file))
            return false;
    }
    return true;
}

bool TJournaledInstall::SyncAll()
{
    QStringList temporaries;
    for (const TJournalEntry& entry : std::as_const(FEntries))
        temporaries << FServerDir + entry.Temporary;
    const TSyncFailure failure = PlatformSyncFiles(temporaries);
    // A negative Index means every temporary was synced; otherwise it indexes FEntries, which
    // names the file in the error.
    return failure.Index < 0 || Fail(FEntries.at(failure.Index).Target,
                                     QStringLiteral("sincronizzazione: ") + failure.Reason);
}

bool TJournaledInstall::Install()
{
    FError.clear();
    // No journal exists yet, so Undo leaves ServerDir as it was.
    if (!StageAll() || !SyncAll()) {
        Undo();
        return false;
    }
    QString error;
    if (!WriteInstallJournal(InstallJournalPath(FServerDir), FEntries, error)) {
        Undo();
        FError = error;
        return false;
    }
    // From here on a failure leaves the journal: the next start finishes the renames.
    QStringList completed;
    // The completed list is not used here: Installed() reports every entry in FEntries instead.
    if (!FinishJournaledRenames(FServerDir, FEntries, completed, error)) {
        FError = error;
        return false;
    }
    return true;
}
