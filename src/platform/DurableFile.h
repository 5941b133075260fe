// Making what was written survive a power cut: a file's data before its name replaces another,
// the folder's entries after the rename.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

// fsync of an open descriptor, retried on EINTR.
bool PlatformSyncDescriptor(int fd);
// Opens the file read-only and syncs its data; false when it cannot be opened or synced.
bool PlatformSyncFile(const QString& path);
// Syncs every file, several at a time: the file system then commits its journal once for many
// of them, where one after the other each waits for a commit of its own (a thousand small
// files took seconds that way, and hundredths of a second together).
struct TSyncFailure
{
    qsizetype Index = -1; // of the first path, in the list's order, that failed; -1: none did
    QString Reason;       // the system's
};
TSyncFailure PlatformSyncFiles(const QStringList& paths);
// Asks the system to start writing the file's data to disk now, without waiting for it: a sync
// to come then finds most of it done. Only a hint; nothing is promised.
void PlatformStartWriteback(const QString& path);
// Syncs a folder's entries, so renames and removals done in it are on disk.
bool PlatformSyncFolder(const QString& folder);

// A copy of one file written under a hidden temporary name beside its target
// (".name.copia-XXXXXX"), with the source's last-write time and permission bits, and synced.
enum class TCopySync
{
    Now,       // fsync before answering
    Writeback, // only start writing back: the caller syncs the temporary before renaming it,
               // and meanwhile copies the next files (many fsyncs in a row cost far more)
};

struct TTemporaryCopy
{
    QString Path;  // the temporary, empty when none is left
    QString Error; // why the copy failed: the step and the system's reason
};
// Sees every chunk of the copied bytes, in order, as it is written.
using TCopiedBytes = std::function<void(QByteArrayView)>;
TTemporaryCopy PlatformCopyToTemporary(const QString& from, const QString& to,
                                       TCopySync sync = TCopySync::Now,
                                       const TCopiedBytes& copied = {});

// The file itself moved to such a temporary beside to, when both are on one file system, so
// that not a byte is copied; it is not synced. An empty Path and Error when the two are on
// different file systems: the caller then copies.
TTemporaryCopy PlatformMoveToTemporary(const QString& from, const QString& to);

// The mkostemp pattern of such a temporary beside to (".name.copia-XXXXXX"), encoded.
QByteArray PlatformCopyTemporaryPattern(const QString& to);

// True for the name of a temporary that PlatformCopyToTemporary makes.
bool PlatformIsCopyTemporary(const QString& fileName);
// Removes every such temporary below folder (links are not followed); answers their paths.
QStringList PlatformRemoveCopyTemporaries(const QString& folder);
