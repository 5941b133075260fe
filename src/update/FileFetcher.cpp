// One row's file, from the update server to the staging folders.
#include "update/FileFetcher.h"

#include "base/DateText.h"
#include "base/DebugTrace.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "files/GzipFile.h"
#include "files/IOUtils.h"
#include "files/KvrDirectory.h"
#include "files/KvrFile.h"
#include "net/DownloadJob.h"
#include "net/UpdateServerLayout.h"
#include "platform/DurableFile.h"
#include "update/ResumableStaging.h"
#include "update/UpdateManifest.h"
#include "update/UpdateScreen.h"

namespace {

void EnsureFolderOf(const QString& path)
{
    const QString folder = FolderOfPath(path);
    if (!TKvrDirectory::Exists(folder))
        TKvrDirectory::ForceDirectories(folder);
}

} // namespace

TFileFetcher::TFileFetcher(const TUpdateSource& source, const TStagingFolders& staging,
                           const TAcceptedList& accepted, const TUpdateLimits& limits,
                           std::function<bool()> stopRequested, IUpdateScreen& screen)
    : FSource(source), FStaging(staging), FAccepted(accepted), FLimits(limits),
      FStopRequested(std::move(stopRequested)), FScreen(screen)
{
}

bool TFileFetcher::CheckNameFits(const QString& name, const TStagedFile& staged)
{
    if (!IsNameTooLong(staged.Compressed) && !IsNameTooLong(staged.Output))
        return true;
    FScreen.ShowAndLog(SafeFormat(_("Il file \"%s\" dell'elenco ha un nome troppo lungo per il "
                                    "file system: non può essere scaricato."),
                                  {TruncateText(name, 200)}));
    return false;
}

const TSignedFile* TFileFetcher::SignedFileOf(const QString& name, bool& ok)
{
    if (!FAccepted.Signed)
        return nullptr;
    const auto found = FAccepted.SignedFiles.constFind(name);
    if (found != FAccepted.SignedFiles.cend())
        return &found.value();
    FScreen.ShowAndLog(
        SafeFormat(_("Il file \"%s\" dell'elenco non è compreso nella firma."), {name}));
    ok = false;
    return nullptr;
}

void TFileFetcher::BeginDownload(TRowDownload& download)
{
    const QString& compressed = download.Staged.Compressed;
    EnsureFolderOf(compressed);
    const QString url = PublishedFileUrl(FSource.BaseUrl, FSource.Folder, download.Row.Name);
    DebugTrace(QString::number(download.Row.Number) + QStringLiteral(")  \"") + url +
               QStringLiteral("\"   ->   \"") + compressed + QLatin1Char('"'));
    download.Details.StopRequested = FStopRequested;
    download.Details.FreeSpaceReserve = FLimits.FreeSpaceReserve;
    if (download.Expected)
        download.Details.MaxBytes = download.Expected->CompressedSize;
    ContinueEarlierDownload(url, download);
    download.Job = std::make_unique<TDownloadJob>(url, compressed, false, download.Details);
}

// A copy an earlier run could not finish is continued when it was of this very publication; a
// copy this download cannot finish is kept for the next run, with what identifies it.
void TFileFetcher::ContinueEarlierDownload(const QString& url, TRowDownload& download)
{
    const QString compressed = download.Staged.Compressed;
    const TPartialDownload partial{
        url, {}, download.Expected ? download.Expected->CompressedSize : qint64(-1)};
    TDownloadDetails& details = download.Details;
    details.KeepCutBody = true;
    details.ResumeFrom = ContinuableBytes(compressed, partial, details.ResumeIfRange);
    details.BodyStarts = [compressed, partial](const QByteArray& ifRange, bool) {
        TPartialDownload begun = partial;
        begun.IfRange = ifRange;
        RecordPartialDownload(compressed, begun);
    };
}

bool TFileFetcher::CheckDownload(const TRowDownload& download)
{
    const QString& compressed = download.Staged.Compressed;
    const int status = download.Job->Status();
    const QString message = download.Job->Message();
    DebugTrace(QStringLiteral("... scaricato \"") + compressed + QStringLiteral("\" ") + message);
    if (status != 0)
        FFailure = TUpdateFailure::Network;
    if (download.Expected)
        return CheckCompressedSize(download.Row.Name, compressed, status, message, download.Details,
                                   *download.Expected);
    // A failed download used to show nothing when it left no file behind: say why here.
    if (status != 0) {
        FScreen.ShowAndLog(SafeFormat(_("Il file \"%s\" non è stato scaricato: %s"),
                                      {download.Row.Name, message}));
        return false;
    }
    if (TKvrFile::GetFileSize(compressed) != 0)
        return true;
    FScreen.ShowAndLog(_("Il file ricevuto \"") + compressed + _("\" è vuoto."));
    return false;
}

// A signed file is judged by the download's outcome as well: the reason of a body cut off at
// the signed size must reach the administrator.
bool TFileFetcher::CheckCompressedSize(const QString& name, const QString& compressed, int status,
                                       const QString& message, const TDownloadDetails& details,
                                       const TSignedFile& expected)
{
    if (details.TooLong) {
        FScreen.ShowAndLog(SafeFormat(_("Il file ricevuto \"%s\" supera i %s byte dichiarati "
                                        "nella firma."),
                                      {compressed, QString::number(expected.CompressedSize)}));
        return false;
    }
    if (status != 0) {
        FScreen.ShowAndLog(
            SafeFormat(_("Il file \"%s\" non è stato scaricato: %s"), {name, message}));
        return false;
    }
    const qint64 size = TKvrFile::GetFileSize(compressed);
    if (size == expected.CompressedSize)
        return true;
    FScreen.ShowAndLog(
        SafeFormat(_("Il file ricevuto \"%s\" misura %s byte invece dei %s dichiarati "
                     "nella firma."),
                   {compressed, QString::number(size), QString::number(expected.CompressedSize)}));
    return false;
}

bool TFileFetcher::Decompress(const QString& compressed, const QString& relative,
                              const QString& output, const TSignedFile* expected,
                              TGunzipResult& result)
{
    DebugTrace(QStringLiteral("> OutputFilename=") + output);
    EnsureFolderOf(output);
    result = GunzipFile(compressed, output, DecompressionLimits(expected), expected != nullptr);
    DebugTrace(QStringLiteral("  decompresso \"") + compressed + QStringLiteral("\" in \"") +
               output + QLatin1Char('"'));
    if (!result.Ok())
        ReportDecompressionFailure(compressed, relative, expected, result);
    return result.Ok();
}

// A signed file may grow to its exact size and no further; an unsigned one as far as a real
// program file could. Neither may eat the staging disk's reserve.
TGunzipLimits TFileFetcher::DecompressionLimits(const TSignedFile* expected) const
{
    TGunzipLimits limits;
    limits.FreeSpaceReserve = FLimits.FreeSpaceReserve;
    if (expected)
        limits.MaxOutput = expected->Size;
    else
        limits.MaxRatio = FLimits.MaxExpansionRatio;
    return limits;
}

void TFileFetcher::ReportDecompressionFailure(const QString& compressed, const QString& relative,
                                              const TSignedFile* expected,
                                              const TGunzipResult& result)
{
    if (result.TooLarge && expected) {
        FScreen.ShowAndLog(SafeFormat(_("Il file \"%s\" decompresso supera i %s byte dichiarati "
                                        "nella firma."),
                                      {relative, QString::number(expected->Size)}));
    } else if (result.RatioExceeded || result.NoRoom) {
        FScreen.ShowAndLog(
            SafeFormat(_("Il file \"%s\" non viene decompresso: %s"), {relative, result.Error}));
    } else if (result.Status == TGunzipResult::TStatus::Failed) {
        // The log keeps its own form: the text, a blank, then the cause.
        const QString text =
            _("Errore durante la decompressione di \"") + relative + QStringLiteral("\" ");
        FScreen.Log(text + QLatin1Char(' ') + result.Error);
        FScreen.Show(text + result.Error);
    } else {
        FScreen.ShowAndLog(SafeFormat(_("Il file \"%s\" non è stato scaricato."), {relative}));
    }
    // What a bomb or a full disk left must not sit in the staging folder until the next run.
    if (result.TooLarge || result.RatioExceeded || result.NoRoom)
        TKvrFile::DeleteFile(compressed);
}

bool TFileFetcher::CheckDigest(const TRowToFetch& row, const QString& output,
                               const QByteArray& digest)
{
    if (row.MD5New.isEmpty())
        return true;
    DebugTrace(QStringLiteral("  controllo MD5: ") + row.MD5New);
    // Taken while decompressing, from the first byte to the last: the same digest as reading
    // the file again, in one pass instead of two.
    if (QString::fromLatin1(digest) == row.MD5New) {
        DebugTrace(QStringLiteral("  MD5 ok"));
        return true;
    }
    FScreen.ShowAndLog(_("Errore nel controllo MD5 di \"") + row.Name +
                       _("\". Il file ricevuto non è lo stesso di quello inviato. "));
    DebugTrace(QStringLiteral("  MD5 errato"));
    TKvrFile::DeleteFile(output);
    return false;
}

bool TFileFetcher::CheckSignedContent(const QString& relative, const QString& output,
                                      const TGunzipResult& result, const TSignedFile& expected)
{
    QString reason;
    if (result.OutputSize != expected.Size) {
        reason = SafeFormat(
            _("Il file \"%s\" decompresso misura %s byte invece dei %s "
              "dichiarati nella firma."),
            {relative, QString::number(result.OutputSize), QString::number(expected.Size)});
    } else if (result.Sha256Hex != expected.Sha256) {
        reason = SafeFormat(_("Errore nel controllo SHA-256 di \"%s\". Il file ricevuto non è "
                              "quello firmato."),
                            {relative});
    } else {
        DebugTrace(QStringLiteral("  SHA-256 ok"));
        return true;
    }
    FScreen.ShowAndLog(reason);
    TKvrFile::DeleteFile(output);
    return false;
}

TRowDownload::TRowDownload() = default;
TRowDownload::~TRowDownload() = default;

std::optional<TStagedFile> TFileFetcher::Fetch(const TRowToFetch& row)
{
    const std::unique_ptr<TRowDownload> download = Begin(row);
    if (!download)
        return std::nullopt;
    download->Job->RunHere();
    return Complete(*download);
}

std::unique_ptr<TRowDownload> TFileFetcher::Begin(const TRowToFetch& row)
{
    // The list refuses such names already; a row must never write outside the staging folders.
    FFailure = TUpdateFailure::ListRefused;
    if (!IsSafeManifestName(row.Name)) {
        FScreen.ShowAndLog(SafeFormat(_("Il file \"%s\" dell'elenco è stato rifiutato: il suo "
                                        "nome porta fuori dalla cartella del programma."),
                                      {row.Name}));
        return nullptr;
    }
    auto download = std::make_unique<TRowDownload>();
    bool ok = true;
    download->Expected = SignedFileOf(row.Name, ok);
    if (!ok)
        return nullptr;
    FFailure = TUpdateFailure::None;
    download->Row = row;
    download->Staged = {
        CompressedStagedPath(FStaging, row.Name), DecompressedStagedPath(FStaging, row.Name), {}};
    if (!CheckNameFits(row.Name, download->Staged)) {
        FFailure = TUpdateFailure::Install;
        return nullptr;
    }
    BeginDownload(*download);
    return download;
}

std::optional<TStagedFile> TFileFetcher::Complete(TRowDownload& download)
{
    const TRowToFetch& row = download.Row;
    TStagedFile& staged = download.Staged;
    const TSignedFile* expected = download.Expected;
    TGunzipResult unpacked;
    const bool ok = CheckDownload(download) &&
                    Decompress(staged.Compressed, row.Name, staged.Output, expected, unpacked) &&
                    CheckDigest(row, staged.Output, unpacked.Md5Hex) &&
                    (!expected || CheckSignedContent(row.Name, staged.Output, unpacked, *expected));
    if (!ok) {
        if (FFailure == TUpdateFailure::None)
            FFailure = TUpdateFailure::Install;
        // A copy whose transfer was cut waits for the next run; one that arrived and failed a
        // check would fail it again, continued or not.
        if (!download.Details.CutBodyKept)
            RemovePartialDownload(staged.Compressed);
        return std::nullopt;
    }
    ForgetPartialRecord(staged.Compressed);
    if (download.Details.Continued)
        FScreen.Log(SafeFormat(_("Il file \"%s\" è stato ripreso dopo i %s byte ricevuti in "
                                 "precedenza."),
                               {row.Name, QString::number(download.Details.ResumeFrom)}));
    // A row without a published time keeps the file's own time rather than a date of 1899,
    // which would make every later read ask for the file again.
    if (IsValidDateTime(row.DataNew))
        SetFileDateTime(staged.Output, row.DataNew);
    staged.Content = {unpacked.OutputSize, unpacked.Md5Hex, unpacked.Crc32};
    // The install syncs the file (moved into ServerDir where it can be): the disk may as well
    // write it while the next files arrive.
    PlatformStartWriteback(staged.Output);
    return staged;
}
