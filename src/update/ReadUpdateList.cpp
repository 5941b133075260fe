// The read action: fetch the published list, check it, compare it with ServerDir.
#include "update/UpdateWorkflow.h"

#include "update/UpdateManifest.h"
#include "update/UpdateRow.h"
#include "config/ConfigParameters.h"
#include "base/DebugTrace.h"
#include "net/DownloadFile.h"
#include "net/UpdateServerLayout.h"
#include "base/DateText.h"
#include "files/KvrDirectory.h"
#include "files/KvrFile.h"
#include "base/TextUtils.h"
#include "base/Translate.h"

#include <QFile>

namespace {
constexpr int QuotedManifestLength = 150;
}

QString TUpdateWorkflow::ManifestLocalPath() const
{
    // The folder is created, if missing, each time the path is asked for.
    const QString folder = FState.CartellaPalvorexUPDLZ;
    TKvrDirectory::ForceDirectories(folder);
    // A separator is added only when it is missing: "a/b" gives "a/b/" plus the name, and "a/b/"
    // is kept as it is.
    return folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
           ManifestFileName;
}

bool TUpdateWorkflow::RemovePreviousManifest(const QString& path)
{
    // Existence is checked again after the delete, so a file that could not be removed stops the
    // read; a file that was never there passes.
    if (TKvrFile::Exists(path))
        TKvrFile::DeleteFile(path);
    if (!TKvrFile::Exists(path))
        return true;
    // Shown only, not logged, unlike the other failures of the read.
    FScreen.Show(_("Impossibile eliminare il file temporaneo di lettura file. \"") + path +
                 QLatin1Char('"'));
    return false;
}

bool TUpdateWorkflow::CheckServerDirAccessible()
{
    // An empty ServerDir fails without its writability being tested.
    if (!FState.ServerDir.isEmpty() && TKvrDirectory::IsWritable(FState.ServerDir))
        return true;
    ShowAndLog(_("La cartella del server non è accessibile. \"") + FState.ServerDir +
               QLatin1Char('"'));
    return false;
}

bool TUpdateWorkflow::DownloadManifest(const QString& path, qint64& size, TSignedRead& signedRead)
{
    DebugTrace(QStringLiteral("> nomefile=") + path);
    const QString url = ManifestUrl(FState.UpdateServerBaseUrl, FState.CartellaAggiornamenti);
    int status = 0;
    QString message;
    TDownloadDetails details;
    // A signed list is no longer than its signature says, so the server cannot send forever.
    if (signedRead.Required())
        details.MaxBytes = signedRead.Publication.ManifestSize;
    DownloadFile(url, path, status, message, false, details);
    // TooLong is tested before the status, so a body cut at the signed size is refused as not the
    // signed list, whatever status the download gave.
    if (details.TooLong) {
        RefuseList(_("L'elenco scaricato non è quello firmato."));
        return false;
    }
    if (status != 0) {
        FScreen.Show(message);
        FScreen.Log(message);
        return false;
    }
    // Through the retry of a secure address, or from a server configured as plain http.
    signedRead.ViaPlainHttp =
        details.ViaPlainHttp || !url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    // When a signature is required, the signature check that follows covers the plain http case,
    // so no warning is given here.
    if (signedRead.ViaPlainHttp && !signedRead.Required())
        ShowAndLog(_("Attenzione: l'elenco è arrivato senza connessione sicura (http) e non "
                     "viene verificato da nessuna firma."));
    // The size is taken from the file on disk, and a zero size is then refused by
    // CheckManifestNotEmpty.
    size = TKvrFile::GetFileSize(path);
    DebugTrace(QStringLiteral("> Scaricato file \"") + path +
               QStringLiteral("\" da http...  size=") + TKvrFile::GetPrettyFileSize(size));
    return true;
}

bool TUpdateWorkflow::CheckManifestNotEmpty(qint64 size)
{
    if (size != 0)
        return true;
    // The message names the base address with "/clienti/" appended, where the list was looked for.
    ShowAndLog(_("Elenco dei file non presente in ") +
               FolderWithoutDelimiter(FState.UpdateServerBaseUrl) + QStringLiteral("/clienti/"));
    return false;
}

bool TUpdateWorkflow::ReadManifest(const QString& path, QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowAndLog(_("File scaricato non accessibile. ") + file.errorString());
        return false;
    }
    // A file that is not empty can still give no lines once parsed, and that case is reported
    // separately.
    lines = ReadManifestLines(file.readAll());
    if (!lines.isEmpty())
        return true;
    ShowAndLog(_("Nessun file disponibile per gli aggiornamenti."));
    return false;
}

bool TUpdateWorkflow::CheckManifestHeader(const QStringList& lines)
{
    // first() is reached only after ReadManifest has answered true, so lines holds at least one
    // entry.
    const TManifestHeader header = ParseManifestHeader(lines.first());
    if (!header.HasMarker) {
        // Only the first 150 characters of the joined lines go to the trace.
        DebugTrace(QStringLiteral("file scaricato: ") +
                   TruncateText(lines.join(QStringLiteral("\r\n")), QuotedManifestLength));
        ShowAndLog(_("Il file degli aggiornamenti non è valido."));
        return false;
    }
    DebugTrace(lines.first());
    FScreen.SetPublication(DateTextFromYmdText(header.PublicationDate), header.Note);
    return true;
}

void TUpdateWorkflow::CompareWithInstalled(const QStringList& lines)
{
    // Refused names are reported one by one; the comparison's other rows and its totals line are
    // still used.
    const TComparisonResult result = ConfrontaElenco(lines, FState.ServerDir, FState.tblElenco);
    for (const QString& name : result.RefusedNames) {
        ShowAndLog(SafeFormat(_("Il file \"%s\" dell'elenco è stato rifiutato: il suo nome porta "
                                "fuori dalla cartella del programma."),
                              {name}));
    }
    FScreen.Show(result.TotalsLine);
    FScreen.Log(result.TotalsLine);
}

void TUpdateWorkflow::ShowSortedList()
{
    // Sorted on state, then on the new date, and the cursor moved to the first row before the grid
    // is shown.
    FState.tblElenco.SortOnFields(UpdateRow::Stato + QLatin1Char(';') + UpdateRow::DataNew);
    FState.tblElenco.First();
    FScreen.ShowGrid(true);
    FScreen.ProcessMessages();
}

void TUpdateWorkflow::LeggiSito()
{
    // Actions stay disabled for the whole read and are enabled again only when every step passed.
    FScreen.AbilitaAzioni(false);
    FScreen.ShowGrid(false);
    FState.ServerDir = GetServerDir(false);
    if (FState.tblElenco.FieldCount() == 0)
        FState.tblElenco.SetFieldDefs(UpdateRowFieldDefs());
    FScreen.Log(QStringLiteral("ServerDir=") + FState.ServerDir);
    const QString manifest = ManifestLocalPath();
    const QString signature = manifest + SignatureFileSuffix;
    qint64 size = 0;
    QStringList lines;
    TSignedRead signedRead;
    // The && chain stops at the first step that answers false. The old list and signature are
    // removed first, so the file read is always this run's own. The signature comes before the
    // list, because its declared size caps the download, and the signed check runs before the
    // lines are parsed.
    const bool ok = RemovePreviousManifest(manifest) && RemovePreviousManifest(signature) &&
                    CheckServerDirAccessible() && LoadTrustedKeys(signedRead) &&
                    DownloadSignature(signature, signedRead) &&
                    DownloadManifest(manifest, size, signedRead) && CheckManifestNotEmpty(size) &&
                    CheckSignedManifest(manifest, signedRead) && ReadManifest(manifest, lines) &&
                    CheckManifestHeader(lines) && AcceptSignedList(lines, signedRead);
    if (ok) {
        CompareWithInstalled(lines);
        KeepSignedFiles(signedRead);
    }
    // The grid is shown again even after a failed step.
    ShowSortedList();
    // The backup check runs only after a fully successful read.
    const bool runAvailable = ok && ControllaCopiaRiserva();
    FScreen.AbilitaAzioni(runAvailable);
    // The read action itself is always enabled again.
    FScreen.EnableReadAction();
}
