// The journal of an installation's renames, beside ServerDir: written and synced before the
// first rename, removed after the last, so a journal found later means renames to finish.
#pragma once

#include <QList>
#include <QString>

#include <optional>

struct TJournalEntry
{
    QString Temporary; // relative to ServerDir, "/" between folders
    QString Target;
    qint64 Size = 0;
    QByteArray Md5Hex; // of the temporary's bytes
};

// "<ServerDir without its last delimiter>.journal", like the backups and the accepted serial.
QString InstallJournalPath(const QString& serverDir);

// Written under a temporary name, synced, renamed into place and the folder synced.
bool WriteInstallJournal(const QString& path, const QList<TJournalEntry>& entries, QString& error);
// Empty when the file is missing; an unreadable or torn journal gives false in whole.
std::optional<QList<TJournalEntry>> ReadInstallJournal(const QString& path, bool& whole);
// Removes the journal and syncs its folder.
bool RemoveInstallJournal(const QString& path);

// The MD5 of a file's bytes in upper-case hexadecimal, with its size; empty when unreadable.
QByteArray FileMd5Hex(const QString& path, qint64& size);
