// One row of a run: download the gzip copy, decompress it, check its digest, mark it done.
#include "app/UpdateWorkflow.h"

#include "app/UpdateManifest.h"
#include "app/UpdateRow.h"
#include "log/DebugTrace.h"
#include "log/MessagePump.h"
#include "net/DownloadFile.h"
#include "net/UpdateServerLayout.h"
#include "util/DateText.h"
#include "util/FieldEmpty.h"
#include "util/GzipFile.h"
#include "util/IOUtils.h"
#include "util/KvrDirectory.h"
#include "util/KvrFile.h"
#include "util/TextUtils.h"
#include "util/Translate.h"

namespace {

// Adds the '/' that InstalledPathFor expects after the folder.
QString StagedPath(const QString& stagingFolder, const QString& manifestName)
{
    return InstalledPathFor(stagingFolder + QLatin1Char('/'), manifestName);
}

// Only the name part is tested: for example, "lib\DizIta.dll" counts, while "Diz\other.dll" does
// not.
bool IsDictionaryLibrary(const QString& relative)
{
    const QString name = ExtractNamePart(relative);
    return EndsText(name, QStringLiteral(".dll")) &&
           (StartsText(name, QStringLiteral("Diz")) || StartsText(name, QStringLiteral("Di2")));
}

// The folder is created only when it is missing.
void EnsureFolderOf(const QString& path)
{
    const QString folder = FolderOfPath(path);
    if (!TKvrDirectory::Exists(folder))
        TKvrDirectory::ForceDirectories(folder);
}

} // namespace

// Reads the state from the clone's current row, so the clone's cursor must already be on the row
// named name. A done mark wins over every other check.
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

// Success is judged only by the received file having a non-zero size; the status and message from
// DownloadFile are only traced.
bool TUpdateWorkflow::FetchCompressed(const QString& name, const QString& compressed)
{
    EnsureFolderOf(compressed);
    const QString url =
        PublishedFileUrl(FState.UpdateServerBaseUrl, FState.CartellaAggiornamenti, name);
    // RecNo() + 1 gives a row number counted from 1 in the trace.
    DebugTrace(QString::number(FState.tblElencoClone.RecNo() + 1) + QStringLiteral(")  \"") + url +
               QStringLiteral("\"   ->   \"") + compressed + QLatin1Char('"'));
    int status = 0;
    QString message;
    DownloadFile(url, compressed, status, message, false);
    DebugTrace(QStringLiteral("... scaricato \"") + compressed + QStringLiteral("\" ") + message);
    if (TKvrFile::GetFileSize(compressed) != 0)
        return true;
    ShowAndLog(_("Il file ricevuto \"") + compressed + _("\" è vuoto."));
    return false;
}

// Returns the MD5 hex taken while decompressing, or empty on failure; only a Failed status is
// shown and logged, and any other non-Ok result returns empty silently.
QByteArray TUpdateWorkflow::Decompress(const QString& compressed, const QString& relative,
                                       const QString& output)
{
    DebugTrace(QStringLiteral("> OutputFilename=") + output);
    EnsureFolderOf(output);
    const TGunzipResult result = GunzipFile(compressed, output);
    DebugTrace(QStringLiteral("  decompresso \"") + compressed + QStringLiteral("\" in \"") +
               output + QLatin1Char('"'));
    if (result.Status == TGunzipResult::TStatus::Failed) {
        const QString text =
            _("Errore durante la decompressione di \"") + relative + QStringLiteral("\" ");
        FScreen.Show(text);
        FScreen.Log(text + QLatin1Char(' ') + result.Error);
    }
    return result.Ok() ? result.Md5Hex : QByteArray();
}

bool TUpdateWorkflow::CheckDigest(const QString& relative, const QString& output,
                                  const QByteArray& digest)
{
    // A row without a published MD5 is accepted unchecked.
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
    // The strings must match exactly; on a mismatch the decompressed file is deleted, so it is not
    // left in staging.
    ShowAndLog(_("Errore nel controllo MD5 di \"") + relative +
               _("\". Il file ricevuto non è lo stesso di quello inviato. "));
    DebugTrace(QStringLiteral("  MD5 errato"));
    TKvrFile::DeleteFile(output);
    return false;
}

// Appends FattoSuffix to Stato and copies DataNew into DataOld, first in the clone and then in
// tblElenco's row of the same name; if that row is not found, only the clone is marked.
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

void TUpdateWorkflow::CountInstalled(const QString& relative)
{
    DebugTrace(QStringLiteral("  fatto."));
    // contafile counts every installed file; contadll counts only dictionary libraries.
    ++FState.contafile;
    if (IsDictionaryLibrary(relative))
        ++FState.contadll;
}

// ok is cleared by a rejected name or by a failed download, decompression or digest check; rows
// that IsRowToFetch skips leave ok unchanged.
void TUpdateWorkflow::ScaricaUnFile(bool& ok)
{
    const QString name = FState.tblElencoClone.Text(UpdateRow::NomeFile);
    DebugTrace(QStringLiteral("---- ") + name);
    // In modoTutti the visible list is moved to the same row, and pending messages are processed
    // at a rate throttled by OneSecond.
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
    // For example, "d1\f.dll" is fetched into the LZ staging folder as "d1\f.dll.gzip" and
    // decompressed under the same relative name into the UPD folder.
    const QString compressed =
        StagedPath(FState.CartellaPalvorexUPDLZ, name + QStringLiteral(".gzip"));
    const QString output = StagedPath(FState.CartellaPalvorexUPD, name);
    ok = FetchCompressed(name, compressed);
    // Decompression runs only after a non-empty download; an empty digest then counts as failure,
    // so CheckDigest is not reached.
    const QByteArray digest = ok ? Decompress(compressed, name, output) : QByteArray();
    ok = ok && !digest.isEmpty() && CheckDigest(name, output, digest);
    if (!ok)
        return;
    MarkRowDone(name);
    // A row without a published time keeps the file's own time rather than a date of 1899,
    // which would make every later read ask for the file again.
    const TDateTime published = FState.tblElencoClone.Number(UpdateRow::DataNew);
    if (IsValidDateTime(published))
        SetFileDateTime(output, published);
    CountInstalled(name);
    // The log records the compressed file's path.
    FScreen.Log(compressed);
}
