/*
 * Writes and reads the install journal, a text file kept beside ServerDir. It holds a header line,
 * then one line per entry with the size, the MD5 and the percent-encoded temporary and target
 * names, then a footer line. ReadInstallJournal accepts only a complete file, and its whole flag
 * tells a damaged journal apart from a missing one. FileMd5Hex gives the size and an upper-case
 * hex MD5 of a file on disk.
 */
#include "update/InstallJournal.h"

#include "files/IOUtils.h"
#include "files/WholeFile.h"
#include "platform/DurableFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

const QByteArray Header = QByteArrayLiteral("covastro-journal 1");
const QByteArray Footer = QByteArrayLiteral("end");

// Names may hold any character but "/" and NUL: percent-encoded, a line stays a line.
QByteArray EncodedName(const QString& name)
{
    // Every character but "/" is percent-encoded, so a space or newline in a name cannot split the
    // line's four space-separated fields.
    return QUrl::toPercentEncoding(name, QByteArrayLiteral("/"));
}

QString DecodedName(const QByteArray& text)
{
    return QUrl::fromPercentEncoding(text);
}

QByteArray EntryLine(const TJournalEntry& entry)
{
    return QByteArray::number(entry.Size) + ' ' + entry.Md5Hex + ' ' +
           EncodedName(entry.Temporary) + ' ' + EncodedName(entry.Target);
}

std::optional<TJournalEntry> ParsedEntry(const QByteArray& line)
{
    const QList<QByteArray> fields = line.split(' ');
    bool number = false;
    const qint64 size = fields.value(0).toLongLong(&number);
    // A line needs exactly four fields, a numeric size and a 32-character digest. Any other line
    // makes the whole journal count as damaged.
    if (fields.size() != 4 || !number || fields.at(1).size() != 32)
        return std::nullopt;
    return TJournalEntry{DecodedName(fields.at(2)), DecodedName(fields.at(3)), size, fields.at(1)};
}

} // namespace

// The journal sits beside ServerDir, not inside it: the folder path without its trailing
// delimiter, followed by ".journal".
QString InstallJournalPath(const QString& serverDir)
{
    return FolderWithoutDelimiter(serverDir) + QStringLiteral(".journal");
}

bool WriteInstallJournal(const QString& path, const QList<TJournalEntry>& entries, QString& error)
{
    QByteArray text = Header + '\n';
    for (const TJournalEntry& entry : entries)
        text += EntryLine(entry) + '\n';
    text += Footer + '\n';
    return WriteWholeFile(path, text, &error);
}

// No file gives nullopt with whole true. A file that cannot be opened or is malformed gives an
// empty list with whole false, so an empty list is trusted only when whole is true.
std::optional<QList<TJournalEntry>> ReadInstallJournal(const QString& path, bool& whole)
{
    whole = true;
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    whole = false;
    if (!file.open(QIODevice::ReadOnly))
        return QList<TJournalEntry>();
    QList<QByteArray> lines = file.readAll().split('\n');
    // Splitting on the final newline leaves an empty last element. Requiring that element and the
    // footer just before it rejects a file cut off while it was being written; header, footer and
    // empty tail make the minimum of three.
    if (lines.size() < 3 || lines.first() != Header || lines.last() != QByteArray() ||
        lines.at(lines.size() - 2) != Footer)
        return QList<TJournalEntry>();
    QList<TJournalEntry> entries;
    for (qsizetype n = 1; n < lines.size() - 2; ++n) {
        const std::optional<TJournalEntry> entry = ParsedEntry(lines.at(n));
        if (!entry)
            return QList<TJournalEntry>();
        entries << *entry;
    }
    whole = true;
    return entries;
}

// The folder is synced after the removal so the deletion itself reaches the disk. The result comes
// from the remove alone.
bool RemoveInstallJournal(const QString& path)
{
    const bool removed = QFile::remove(path);
    PlatformSyncFolder(QFileInfo(path).absolutePath());
    return removed;
}

// On any failure size is 0 and the digest is an empty array.
QByteArray FileMd5Hex(const QString& path, qint64& size)
{
    QFile file(path);
    size = 0;
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QByteArray();
    size = file.size();
    return hash.result().toHex().toUpper();
}
