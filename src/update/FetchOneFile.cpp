// One row of a run: download the gzip copy, decompress it, check its digest, mark it done.
#include "update/UpdateWorkflow.h"

#include "update/UpdateManifest.h"
#include "update/UpdateRow.h"
#include "base/DebugTrace.h"
#include "base/MessagePump.h"
#include "net/DownloadFile.h"
#include "net/UpdateServerLayout.h"
#include "base/DateText.h"
#include "base/FieldEmpty.h"
#include "files/GzipFile.h"
#include "files/IOUtils.h"
#include "files/KvrDirectory.h"
#include "files/KvrFile.h"
#include "base/TextUtils.h"
#include "base/Translate.h"

namespace {

// The staging folder gets the trailing "/" that InstalledPathFor takes as a folder's end, then the
// manifest name is placed under it.
QString StagedPath(const QString& stagingFolder, const QString& manifestName)
{
    return InstalledPathFor(stagingFolder + QLatin1Char('/'), manifestName);
}

// Only the name part is judged, so the folder is ignored: "lib/Diz01.dll" counts because its name
// starts with "Diz" and ends with ".dll", while "lib/Other.dll" does not.
bool IsDictionaryLibrary(const QString& relative)
{
    const QString name = ExtractNamePart(relative);
    return EndsText(name, QStringLiteral(".dll")) &&
           (StartsText(name, QStringLiteral("Diz")) || StartsText(name, QStringLiteral("Di2")));
}

// Creates the whole missing chain of folders above a path before a file is written there. An
// existing folder is left as it is.
void EnsureFolderOf(const QString& path)
{
    const QString folder = FolderOfPath(path);
    if (!TKvrDirectory::Exists(folder))
        TKvrDirectory::ForceDirectories(folder);
}

} // namespace

// Reads the current row of tblElencoClone. A state that already carries FattoSuffix is skipped
// first, so a rerun does not fetch a finished row again. An empty name and a state that
// IsRowToInstall rejects are skipped after it.
bool TUpdateWorkflow::IsRowToFetch(const QString& name)
{
    const QString state = FState.tblElencoClone.Text(UpdateRow::Stato);
    if (state.contains(UpdateState::FattoSuffix)) {
        DebugTrace(QStringLiteral("  già fatto, salto."));
        return false;
    }
    if (name.isEmpty())
        return false;
    if (!IsRowToInstall(state)) {
        DebugTrace(QStringLiteral("  non serve aggiornare, salto."));
        return false;
    }
    return true;
}

// With no signed list this returns nullptr and leaves ok untouched. With a signed list, a name
// missing from SignedFiles is reported and sets ok to false. The caller can only tell these two
// nullptr cases apart by ok.
const TSignedFile* TUpdateWorkflow::SignedFileOf(const QString& name, bool& ok)
{
    if (!FState.SignedList)
        return nullptr;
    const auto found = FState.SignedFiles.constFind(name);
    if (found != FState.SignedFiles.cend())
        return &found.value();
    ShowAndLog(SafeFormat(_("Il file \"%s\" dell'elenco non è compreso nella firma."), {name}));
    ok = false;
    return nullptr;
}

// With a signed entry, the download is capped at CompressedSize and judged by CheckCompressedSize.
// Without one, the status is not examined: any non-empty file counts as received.
bool TUpdateWorkflow::FetchCompressed(const QString& name, const QString& compressed,
                                      const TSignedFile* expected)
{
    EnsureFolderOf(compressed);
    const QString url =
        PublishedFileUrl(FState.UpdateServerBaseUrl, FState.CartellaAggiornamenti, name);
    DebugTrace(QString::number(FState.tblElencoClone.RecNo() + 1) + QStringLiteral(")  \"") + url +
               QStringLiteral("\"   ->   \"") + compressed + QLatin1Char('"'));
    int status = 0;
    QString message;
    TDownloadDetails details;
    // The signature declares the exact compressed length, so only signed files get a byte cap.
    if (expected)
        details.MaxBytes = expected->CompressedSize;
    DownloadFile(url, compressed, status, message, false, details);
    DebugTrace(QStringLiteral("... scaricato \"") + compressed + QStringLiteral("\" ") + message);
    if (expected)
        return CheckCompressedSize(name, compressed, status, message, details, *expected);
    if (TKvrFile::GetFileSize(compressed) != 0)
        return true;
    ShowAndLog(_("Il file ricevuto \"") + compressed + _("\" è vuoto."));
    return false;
}

// A signed file is judged by the download's outcome as well: the reason of a body cut off at
// the signed size must reach the administrator.
bool TUpdateWorkflow::CheckCompressedSize(const QString& name, const QString& compressed,
                                          int status, const QString& message,
                                          const TDownloadDetails& details,
                                          const TSignedFile& expected)
{
    // This is checked before the status, so the oversize reason is shown instead of the transfer's
    // own error message.
    if (details.TooLong) {
        ShowAndLog(SafeFormat(_("Il file ricevuto \"%s\" supera i %s byte dichiarati nella "
                                "firma."),
                              {compressed, QString::number(expected.CompressedSize)}));
        return false;
    }
    if (status != 0) {
        ShowAndLog(SafeFormat(_("Il file \"%s\" non è stato scaricato: %s"), {name, message}));
        return false;
    }
    // Only an exact match passes. With 1000 declared, both 998 and 1002 received bytes are
    // refused.
    const qint64 size = TKvrFile::GetFileSize(compressed);
    if (size == expected.CompressedSize)
        return true;
    ShowAndLog(
        SafeFormat(_("Il file ricevuto \"%s\" misura %s byte invece dei %s dichiarati "
                     "nella firma."),
                   {compressed, QString::number(size), QString::number(expected.CompressedSize)}));
    return false;
}

// A signed entry caps the output at its declared Size, and an unsigned one uses GunzipFile's
// defaults. Only oversize and a failed status are told here; the result itself comes from
// result.Ok().
bool TUpdateWorkflow::Decompress(const QString& compressed, const QString& relative,
                                 const QString& output, const TSignedFile* expected,
                                 TGunzipResult& result)
{
    DebugTrace(QStringLiteral("> OutputFilename=") + output);
    EnsureFolderOf(output);
    result = expected ? GunzipFile(compressed, output, expected->Size, true)
                      : GunzipFile(compressed, output);
    DebugTrace(QStringLiteral("  decompresso \"") + compressed + QStringLiteral("\" in \"") +
               output + QLatin1Char('"'));
    // TooLarge is reported only when a size was declared. A decompression error is shown without
    // its cause and logged with result.Error appended.
    if (result.TooLarge && expected) {
        ShowAndLog(SafeFormat(_("Il file \"%s\" decompresso supera i %s byte dichiarati nella "
                                "firma."),
                              {relative, QString::number(expected->Size)}));
    } else if (result.Status == TGunzipResult::TStatus::Failed) {
        const QString text =
            _("Errore durante la decompressione di \"") + relative + QStringLiteral("\" ");
        FScreen.Show(text);
        FScreen.Log(text + QLatin1Char(' ') + result.Error);
    }
    return result.Ok();
}

// An empty MD5New means no digest was published, so the row passes unchecked. A mismatch deletes
// the output, so no wrong file stays staged.
bool TUpdateWorkflow::CheckDigest(const QString& relative, const QString& output,
                                  const QByteArray& digest)
{
    if (IsFieldEmpty(&FState.tblElencoClone, UpdateRow::MD5New))
        return true;
    const QString published = FState.tblElencoClone.Text(UpdateRow::MD5New);
    DebugTrace(QStringLiteral("  controllo MD5: ") + published);
    // Taken while decompressing, from the first byte to the last: the same digest as reading
    // the file again, in one pass instead of two.
    if (QString::fromLatin1(digest) == published) {
        DebugTrace(QStringLiteral("  MD5 ok"));
        return true;
    }
    ShowAndLog(_("Errore nel controllo MD5 di \"") + relative +
               _("\". Il file ricevuto non è lo stesso di quello inviato. "));
    DebugTrace(QStringLiteral("  MD5 errato"));
    TKvrFile::DeleteFile(output);
    return false;
}

// Size is compared before SHA-256, so a short or long file is reported by its size. Either failure
// deletes the output.
bool TUpdateWorkflow::CheckSignedContent(const QString& relative, const QString& output,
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
    ShowAndLog(reason);
    TKvrFile::DeleteFile(output);
    return false;
}

// On the clone's current row, FattoSuffix is appended to the state and DataNew is copied into
// DataOld. The same is done on tblElenco when the name is found there. IsRowToFetch later skips
// the row by that suffix.
void TUpdateWorkflow::MarkRowDone(const QString& name)
{
    const auto markCurrentRow = [](TMemTable& table) {
        table.Edit();
        table.SetValue(UpdateRow::Stato, table.Text(UpdateRow::Stato) + UpdateState::FattoSuffix);
        table.SetValue(UpdateRow::DataOld, table.Value(UpdateRow::DataNew));
        table.Post();
    };
    markCurrentRow(FState.tblElencoClone);
    if (FState.tblElenco.Locate(UpdateRow::NomeFile, name))
        markCurrentRow(FState.tblElenco);
    FScreen.RepaintGrid();
}

// contafile counts every installed file; contadll counts only those that IsDictionaryLibrary
// accepts.
void TUpdateWorkflow::CountInstalled(const QString& relative)
{
    DebugTrace(QStringLiteral("  fatto."));
    ++FState.contafile;
    if (IsDictionaryLibrary(relative))
        ++FState.contadll;
}

// Works on the clone's current row. A skipped row returns with ok untouched. Once the download
// steps run, ok becomes their combined outcome.
void TUpdateWorkflow::ScaricaUnFile(bool& ok)
{
    const QString name = FState.tblElencoClone.Text(UpdateRow::NomeFile);
    DebugTrace(QStringLiteral("---- ") + name);
    // In modoTutti the visible table follows the clone's row, and pending messages are processed,
    // throttled by OneSecond, so the screen stays responsive.
    if (FState.modoEsecuzione == modoTutti) {
        FState.tblElenco.Locate(UpdateRow::NomeFile, name);
        ProcessMessagesThrottled(OneSecond);
    }
    if (!IsRowToFetch(name))
        return;
    // The list refuses such names already; a row must never write outside the staging folders.
    if (!IsSafeManifestName(name)) {
        ShowAndLog(SafeFormat(_("Il file \"%s\" dell'elenco è stato rifiutato: il suo nome porta "
                                "fuori dalla cartella del programma."),
                              {name}));
        ok = false;
        return;
    }
    const TSignedFile* expected = SignedFileOf(name, ok);
    if (!ok)
        return;
    const QString compressed =
        StagedPath(FState.CartellaPalvorexUPDLZ, name + QStringLiteral(".gzip"));
    const QString output = StagedPath(FState.CartellaPalvorexUPD, name);
    TGunzipResult unpacked;
    // The && chain stops at the first step that fails, and each step reports its own reason. Size
    // and SHA-256 are checked only for signed rows.
    ok = FetchCompressed(name, compressed, expected) &&
         Decompress(compressed, name, output, expected, unpacked) &&
         CheckDigest(name, output, unpacked.Md5Hex) &&
         (!expected || CheckSignedContent(name, output, unpacked, *expected));
    if (!ok)
        return;
    MarkRowDone(name);
    // A row without a published time keeps the file's own time rather than a date of 1899,
    // which would make every later read ask for the file again.
    const TDateTime published = FState.tblElencoClone.Number(UpdateRow::DataNew);
    if (IsValidDateTime(published))
        SetFileDateTime(output, published);
    CountInstalled(name);
    FScreen.Log(compressed);
}
