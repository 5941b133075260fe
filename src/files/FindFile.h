// Recursive file search with attribute filter, per-folder time limit and a pause per entry.
#pragma once

#include "base/DateTime.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileAttributes.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

using TNotifyFileFound = std::function<void(const QString& filename)>;

class TFindFile
{
public:
    TFindFile();

    // Folder and mask; the folder may hold path macros. Masks use "*" and "?" and match
    // without regard to case, as on Windows ("*.*" also matches names without a dot).
    QString PathFileMask;
    // An entry that is hidden or a folder matches only when FileAttr has that bit too.
    int FileAttr = faReadOnly | faArchive;
    // Links to folders are listed like folders but never entered, so a link back to an
    // ancestor cannot make the search loop.
    bool InSubFolders = false;
    // Per folder scanned; 0 or less means none.
    qint64 MaxSecondsExecutionTime = -1;
    quint32 SleepTraOperazioni = 0;
    TNotifyFileFound OnEveryFileFound;

    // Full names in the order found; every folder's own entries come before its subfolders'.
    const QStringList& SearchForFiles();
    const QStringList& FileList() const { return FFileList; }
    // What the entry at index of FileList was when it was found.
    enum class TEntryKind : quint8
    {
        File,
        Folder,
        LinkToFolder
    };
    TEntryKind KindAt(qsizetype index) const { return FKinds.at(index); }

private:
    struct TFolderScan
    {
        TDateTime Start = 0;
        bool Continue = true;
    };

    void ScanFolder(const QString& folder);
    static bool Matches(const QString& name, bool isFolder, int attributes);
    bool IsSubFolderToEnter(const TDirectoryEntry& entry) const;
    void AddFound(const QString& fullName, TEntryKind kind);
    void AfterEntry(TFolderScan& scan) const;

    QString FFolder;
    QString FMask;
    QStringList FFileList;
    std::vector<TEntryKind> FKinds;
};

// Windows wildcard matching of one name, without regard to case.
bool MatchesFileMask(const QString& name, const QString& mask);
