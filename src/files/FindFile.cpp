/*
 * Lists the entries of a folder, and optionally of its subfolders, whose names match a
 * Windows-style wildcard mask and whose hidden and folder bits FileAttr allows. SearchForFiles
 * expands the macros, splits the folder from the mask, clears the parallel lists FFileList and
 * FKinds, and starts ScanFolder. ScanFolder recurses into subfolders after each folder's own
 * entries. Each found entry is appended to both lists and reported to OnEveryFileFound, then
 * AfterEntry checks the time and pauses.
 */
#include "files/FindFile.h"

#include "base/DebugTrace.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "config/PathMacros.h"
#include "files/IOUtils.h"
#include "platform/DirectoryEntries.h"

#include <QThread>

#include <cmath>

namespace {

// Greedy matching with one back-tracking point per "*": linear in practice.
bool WildcardMatch(QStringView name, QStringView mask)
{
    // n and m walk the name and the mask; starMask is the last "*" seen and starName is the name
    // position that star has absorbed up to.
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == QLatin1Char('?') || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starMask = m++;
            starName = n;
        } else if (starMask >= 0) {
            // A mismatch after a "*" lets the star absorb one more character and restarts the mask
            // just past it. For example, "ab.txt" against "*.txt" skips "a" and "b" this way
            // before ".txt" matches.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left at the end of the mask match the empty rest of the name.
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

TFindFile::TEntryKind KindOf(const TDirectoryEntry& entry)
{
    if (!entry.IsFolder)
        return TFindFile::TEntryKind::File;
    return entry.IsLink ? TFindFile::TEntryKind::LinkToFolder : TFindFile::TEntryKind::Folder;
}

bool MatchAll(const QString& mask)
{
    // Both forms accept every name without any comparison.
    return mask == QLatin1String("*") || mask == QLatin1String("*.*");
}

} // namespace

bool MatchesFileMask(const QString& name, const QString& mask)
{
    if (MatchAll(mask))
        return true;
    // Both sides are case-folded, so "README.TXT" matches "*.txt".
    const QString foldedName = name.toCaseFolded();
    const QString foldedMask = mask.toCaseFolded();
    if (WildcardMatch(foldedName, foldedMask))
        return true;
    // "name.*" matches a name without any extension, as on Windows.
    return foldedMask.endsWith(QLatin1String(".*")) &&
           WildcardMatch(QString(foldedName + QLatin1Char('.')), foldedMask);
}

TFindFile::TFindFile() : PathFileMask(QDir::currentPath() + QStringLiteral("/*.*")) {}

const QStringList& TFindFile::SearchForFiles()
{
    const QString expanded = ExpandPathMacros(PathFileMask);
    FFolder = FolderOfPath(expanded);
    // The mask is whatever follows the folder part; ScanFolder joins entry names to that folder
    // without adding a separator.
    FMask = expanded.mid(FFolder.size());
    // Both lists are cleared together, so an index into one stays an index into the other.
    FFileList.clear();
    FKinds.clear();
    ScanFolder(FFolder);
    return FFileList;
}

// One pass over the folder gathers both its matches and its subfolders; the subfolders are
// entered only after the folder's own entries, so no folder handle stays open while deeper
// ones are read.
void TFindFile::ScanFolder(const QString& folder)
{
    // The time limit counts from the start of this call, so each folder gets its own allowance.
    TFolderScan scan{Now(), true};
    QStringList subFolders;
    PlatformListDirectory(folder, [&](const TDirectoryEntry& entry) {
        // Subfolders are noted before the mask test, so a folder whose name does not match is
        // still entered.
        if (InSubFolders && IsSubFolderToEnter(entry))
            subFolders.append(folder + entry.Name + QLatin1Char('/'));
        if (!MatchesFileMask(entry.Name, FMask) || !Matches(entry.Name, entry.IsFolder, FileAttr))
            return true;
        AddFound(folder + entry.Name, KindOf(entry));
        AfterEntry(scan);
        return scan.Continue;
    });
    for (const QString& subFolder : std::as_const(subFolders)) {
        if (!scan.Continue)
            break;
        ScanFolder(subFolder);
        // The time check and the pause also come after each subfolder.
        AfterEntry(scan);
    }
}

bool TFindFile::Matches(const QString& name, bool isFolder, int attributes)
{
    // Only the hidden and folder bits are tested. A ".cache" folder needs both faHidden and
    // faDirectory in attributes, so the default FileAttr excludes it; the read-only and archive
    // bits are not looked at.
    const int special =
        (name.startsWith(QLatin1Char('.')) ? faHidden : 0) | (isFolder ? faDirectory : 0);
    return (special & ~attributes) == 0;
}

// Hidden folders are entered only when hidden entries are asked for; links never.
bool TFindFile::IsSubFolderToEnter(const TDirectoryEntry& entry) const
{
    // faDirectory is added here, so only the hidden bit of FileAttr decides which folders are
    // entered.
    return entry.IsFolder && !entry.IsLink && Matches(entry.Name, true, FileAttr | faDirectory);
}

void TFindFile::AddFound(const QString& fullName, TEntryKind kind)
{
    FFileList.append(fullName);
    FKinds.push_back(kind);
    if (OnEveryFileFound)
        OnEveryFileFound(fullName);
}

void TFindFile::AfterEntry(TFolderScan& scan) const
{
    if (MaxSecondsExecutionTime > 0 && scan.Continue) {
        // The elapsed days become milliseconds and then whole seconds, which are compared with
        // MaxSecondsExecutionTime.
        const qint64 elapsedMSecs = std::llround(std::fabs(Now() - scan.Start) * MSecsPerDay);
        if (elapsedMSecs / 1000 > MaxSecondsExecutionTime) {
            scan.Continue = false;
            DebugTrace(SafeFormat(_("Interruzione della ricerca file. Supero tempo %s sec"),
                                  {QString::number(MaxSecondsExecutionTime)}));
        }
    }
    // The pause is SleepTraOperazioni milliseconds.
    if (SleepTraOperazioni > 0)
        QThread::msleep(SleepTraOperazioni);
}
