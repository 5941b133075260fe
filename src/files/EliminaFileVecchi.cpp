/*
 * Deletes the files under a folder whose last write is at least age days old, and can then remove
 * its old empty subfolders; both passes work from a single TFindFile listing. A TCleanup object
 * holds the deletion count, the total of entries considered and the Continue flag that the time
 * limit clears. Both passes and the closing trace share it. Each pass runs inside Absorbing, so a
 * std::exception thrown there is logged, and the deletions already made still count.
 */
#include "files/EliminaFileVecchi.h"

#include "base/DateText.h"
#include "base/DebugTrace.h"
#include "base/TempoImpiegato.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "config/PathMacros.h"
#include "files/FindFile.h"
#include "files/IOUtils.h"
#include "platform/FileTimes.h"
#include "platform/FolderCursor.h"

#include <QFile>

#include <unistd.h>

#include <cmath>
#include <exception>

namespace {

const QString TimePrefix = QStringLiteral(N_("Tempo impiegato: "));

class TCleanup
{
public:
    TCleanup(qint64 timeLimitSeconds) : FLimit(timeLimitSeconds), FStart(Now()) {}

    int Deleted = 0;
    qsizetype Total = 0;
    bool Continue = true;
    TDateTime Start() const { return FStart; }

    void CheckTime()
    {
        // A limit of zero or less means no limit. Once stopped, later calls return at once, so the
        // interruption is traced a single time.
        if (FLimit <= 0 || !Continue)
            return;
        // A TDateTime difference is in days, so it is turned into milliseconds: 90 s elapsed is
        // about 0.00104 days, which gives 90000 ms and 90 whole seconds. The division drops the
        // fraction, so with a limit of 60 the work goes on until 61 whole seconds have passed.
        const qint64 elapsedMSecs = std::llround((Now() - FStart) * MSecsPerDay);
        if (elapsedMSecs / 1000 > FLimit) {
            Continue = false;
            DebugTrace(
                SafeFormat(_("Interruzione della eliminazione file vecchi per supero tempo %s sec"),
                           {QString::number(FLimit)}));
        }
    }

private:
    qint64 FLimit;
    TDateTime FStart;
};

bool IsOld(TDateTime when, TDateTime limit)
{
    // An invalid time, as for an entry that is gone, is never old; a time equal to the limit is
    // old.
    return IsValidDateTime(when) && when <= limit;
}

using TEntryKind = TFindFile::TEntryKind;

qsizetype CountOf(const TFindFile& search, TEntryKind kind)
{
    qsizetype count = 0;
    for (qsizetype at = 0; at < search.FileList().size(); ++at)
        count += search.KindAt(at) == kind;
    return count;
}

void DeleteOldFiles(const TFindFile& search, TDateTime limit, TCleanup& cleanup)
{
    const QStringList& entries = search.FileList();
    TFolderCursor cursor; // the entries of one folder come together
    for (qsizetype at = 0; at < entries.size() && cleanup.Continue; ++at) {
        // Folders and links to folders are left for the folder pass.
        if (search.KindAt(at) != TEntryKind::File)
            continue;
        // A file removed since the listing has no date and is skipped.
        if (IsOld(cursor.RegularFileLastWriteTime(entries.at(at)), limit) &&
            cursor.RemoveFile(entries.at(at)))
            ++cleanup.Deleted;
        // The time is checked only after each file, so one slow removal can run past the limit.
        cleanup.CheckTime();
    }
}

// Deepest entries first, so a tree of old empty folders goes in one call. A link to a folder
// is never taken for the folder.
void RemoveOldFolders(const TFindFile& search, TDateTime limit, TCleanup& cleanup)
{
    const QStringList& entries = search.FileList();
    // The listing puts each folder's own entries before its subfolders' entries, so walking it
    // backwards reaches deeper folders first.
    for (qsizetype at = entries.size() - 1; at >= 0 && cleanup.Continue; --at) {
        // Folders are judged by creation time. rmdir refuses a folder that still holds anything,
        // which is what keeps non-empty folders in place. Links to folders have their own kind and
        // are passed over.
        if (search.KindAt(at) == TEntryKind::Folder &&
            IsOld(PlatformGetFileCreationTime(entries.at(at)), limit) &&
            ::rmdir(QFile::encodeName(entries.at(at)).constData()) == 0)
            ++cleanup.Deleted;
        cleanup.CheckTime();
    }
}

// Only std::exception is caught; anything else passes through to the caller.
template <typename Step> void Absorbing(Step step)
{
    try {
        step();
    } catch (const std::exception& error) {
        DebugTrace(QStringLiteral("*** EliminaFileVecchi: ") + QString::fromUtf8(error.what()));
    }
}

void TraceSummary(const TCleanup& cleanup, const QString& searched)
{
    // A summary is traced when something was deleted, or when nothing was but the work took more
    // than three seconds.
    if (cleanup.Deleted > 0)
        DebugTrace(SafeFormat(
            _("EliminaFileVecchi, eliminati %s file vecchi su %s file totali da \"%s\".  %s"),
            {QString::number(cleanup.Deleted), QString::number(cleanup.Total), searched,
             TempoImpiegato(TimePrefix, cleanup.Start())}));
    else if (Now() - cleanup.Start() > 3 * OneSecond)
        DebugTrace(SafeFormat(_("EliminaFileVecchi, nessun file eliminato. Però tempo lungo per "
                                "%s file totali."),
                              {QString::number(cleanup.Total)}) +
                   QLatin1Char(' ') + TempoImpiegato(TimePrefix, cleanup.Start()));
}

QString WithoutTrailingSlash(QString path)
{
    // A lone "/" is kept: "/tmp/" becomes "/tmp", while "/" stays "/".
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

int EliminaFileVecchi(const QString& folder, const QString& mask, bool inSubFolders, double age,
                      bool removeOldFolders, qint64 timeLimitSeconds)
{
    TCleanup cleanup(timeLimitSeconds);
    const QString dir = WithoutTrailingSlash(ExpandPathMacros(folder));
    // The emptiness test uses the folder argument before expansion. An empty argument or an
    // unwritable folder skips the search and leaves the count at 0.
    cleanup.Continue = !folder.isEmpty() && FolderIsWritable(dir);
    if (cleanup.Continue) {
        // One listing serves both passes: the folders are known from it, and deleting files
        // cannot change which folders exist, so listing the tree again would find the same.
        const bool withFolders = removeOldFolders && inSubFolders;
        TFindFile search;
        // An empty mask becomes "*.*", which matches every name.
        search.PathFileMask = dir + QLatin1Char('/') +
                              (mask.isEmpty() ? QStringLiteral("*.*") : ExpandPathMacros(mask));
        search.InSubFolders = inSubFolders;
        // Folder entries are listed only when they are to be removed.
        if (withFolders)
            search.FileAttr |= faDirectory;
        qsizetype files = 0;
        Absorbing([&] {
            search.SearchForFiles();
            DebugTrace(QStringLiteral("> TFindFile.SearchForFiles \"") + search.PathFileMask +
                       QStringLiteral("\" ") + TempoImpiegato(TimePrefix, cleanup.Start()));
            files = CountOf(search, TEntryKind::File);
            cleanup.Total = files;
            // The age limit is now minus age days, taken when the file pass starts.
            DeleteOldFiles(search, Now() - age, cleanup);
        });
        // The folder pass is skipped when the time limit already ran out during the file pass.
        if (cleanup.Continue && withFolders)
            Absorbing([&] {
                // What a second search would count: the files left and every folder entry.
                cleanup.Total += files - cleanup.Deleted + search.FileList().size() - files;
                RemoveOldFolders(search, Now() - age, cleanup);
            });
    }
    // The trace shows the mask as given, not expanded.
    TraceSummary(cleanup, dir + QLatin1Char('/') + mask);
    // The count includes the folders removed.
    return cleanup.Deleted;
}
