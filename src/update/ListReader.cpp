// The read of the published list: fetch it, check it, compare it with ServerDir.
#include "update/ListReader.h"

#include "base/DateText.h"
#include "base/DebugTrace.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "files/IOUtils.h"
#include "files/KvrDirectory.h"
#include "files/KvrFile.h"
#include "net/DownloadFile.h"
#include "net/UpdateServerLayout.h"
#include "update/ListSignature.h"
#include "update/UpdateManifest.h"
#include "update/UpdateScreen.h"

namespace {
// The number of characters of the downloaded list that is quoted in the trace when its header
// lacks the marker.
constexpr int QuotedManifestLength = 150;
}

TListReader::TListReader(const TUpdateSource& source, const QString& serverDir,
                         const QString& stagingFolder, qint64 maxManifestBytes,
                         IUpdateScreen& screen)
    : FSource(source), FServerDir(serverDir), FStagingFolder(stagingFolder),
      FMaxManifestBytes(maxManifestBytes), FScreen(screen)
{
}

QString TListReader::ManifestLocalPath() const
{
    TKvrDirectory::ForceDirectories(FStagingFolder);
    // A "/" is added only when the staging folder lacks one: "C:/tmp" gives "C:/tmp/" followed by
    // ManifestFileName.
    return FStagingFolder +
           (FStagingFolder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
           ManifestFileName;
}

bool TListReader::RemovePreviousManifest(const QString& path)
{
    if (TKvrFile::Exists(path))
        TKvrFile::DeleteFile(path);
    // Checking again after the delete catches a delete that failed without saying so, so that an
    // old list cannot later be read as if it had just been downloaded.
    if (!TKvrFile::Exists(path))
        return true;
    FScreen.ShowAndLog(_("Impossibile eliminare il file temporaneo di lettura file. \"") + path +
                       QLatin1Char('"'));
    return false;
}

bool TListReader::CheckServerDirAccessible()
{
    // An empty ServerDir is refused without asking whether it is writable.
    if (!FServerDir.isEmpty() && TKvrDirectory::IsWritable(FServerDir))
        return true;
    FScreen.ShowAndLog(_("La cartella del server non è accessibile. \"") + FServerDir +
                       QLatin1Char('"'));
    return false;
}

bool TListReader::DownloadManifest(const QString& path, qint64& size, TListSignature& signature,
                                   bool& viaPlainHttp)
{
    DebugTrace(QStringLiteral("> nomefile=") + path);
    const QString url = ManifestUrl(FSource.BaseUrl, FSource.Folder);
    int status = 0;
    QString message;
    TDownloadDetails details;
    // With a signature, the limit is the manifest size it signs; without one, it is the configured
    // maximum.
    details.MaxBytes = signature.Required() ? signature.ManifestSizeLimit() : FMaxManifestBytes;
    DownloadFile(url, path, status, message, false, details);
    if (details.TooLong)
        return Passed(RefuseTooLong(signature), TUpdateFailure::ListRefused);
    if (status != 0) {
        FScreen.Show(message);
        FScreen.Log(message);
        return false;
    }
    // Through the retry of a secure address, or from a server configured as plain http.
    viaPlainHttp =
        details.ViaPlainHttp || !url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    if (viaPlainHttp && !signature.Required())
        FScreen.ShowAndLog(_("Attenzione: l'elenco è arrivato senza connessione sicura (http) e "
                             "non viene verificato da nessuna firma."));
    // The size is taken from the file on disk.
    size = TKvrFile::GetFileSize(path);
    DebugTrace(QStringLiteral("> Scaricato file \"") + path +
               QStringLiteral("\" da http...  size=") + TKvrFile::GetPrettyFileSize(size));
    return true;
}

bool TListReader::RefuseTooLong(TListSignature& signature)
{
    if (signature.Required()) {
        signature.RefuseList(_("L'elenco scaricato non è quello firmato."));
        return false;
    }
    FScreen.ShowAndLog(SafeFormat(_("L'elenco degli aggiornamenti supera i %s byte consentiti "
                                    "(DimensioneMassimaElenco): non viene letto."),
                                  {QString::number(FMaxManifestBytes)}));
    return false;
}

bool TListReader::CheckManifestNotEmpty(qint64 size)
{
    // A zero-byte download is treated as a list that is not published.
    if (size != 0)
        return true;
    FScreen.ShowAndLog(_("Elenco dei file non presente in ") +
                       FolderWithoutDelimiter(FSource.BaseUrl) + QStringLiteral("/clienti/"));
    return false;
}

bool TListReader::ReadManifest(const QString& path, QStringList& lines)
{
    TManifestFile manifest = ReadManifestFile(path);
    if (!manifest.ReadError.isEmpty()) {
        FScreen.ShowAndLog(_("File scaricato non accessibile. ") + manifest.ReadError);
        return false;
    }
    if (manifest.TooLongLine > 0) {
        FScreen.ShowAndLog(SafeFormat(
            _("La riga %s dell'elenco supera i %s caratteri: l'elenco "
              "non è valido."),
            {QString::number(manifest.TooLongLine), QString::number(MaxManifestLineLength)}));
        return false;
    }
    lines = std::move(manifest.Lines);
    // A list that can be read but holds no lines is refused here, which guarantees the first line
    // that CheckManifestHeader reads.
    if (!lines.isEmpty())
        return true;
    FScreen.ShowAndLog(_("Nessun file disponibile per gli aggiornamenti."));
    return false;
}

bool TListReader::CheckManifestHeader(const QStringList& lines)
{
    const TManifestHeader header = ParseManifestHeader(lines.first());
    if (!header.HasMarker) {
        DebugTrace(QStringLiteral("file scaricato: ") +
                   TruncateText(lines.join(QStringLiteral("\r\n")), QuotedManifestLength));
        FScreen.ShowAndLog(_("Il file degli aggiornamenti non è valido."));
        return false;
    }
    DebugTrace(lines.first());
    // The publication date and note shown come from the header's first line.
    FScreen.SetPublication(DateTextFromYmdText(header.PublicationDate), header.Note);
    return true;
}

void TListReader::CompareWithInstalled(const QStringList& lines, TMemTable& rows)
{
    // The comparison fills rows and also gives the count to install, the names refused for leaving
    // the program folder, and the totals line.
    const TComparisonResult result = ConfrontaElenco(lines, FServerDir, rows);
    FToInstall = result.DaAggiornare;
    FRefusedNames = result.RefusedNames;
    for (const QString& name : result.RefusedNames) {
        FScreen.ShowAndLog(SafeFormat(_("Il file \"%s\" dell'elenco è stato rifiutato: il suo "
                                        "nome porta fuori dalla cartella del programma."),
                                      {name}));
    }
    FScreen.Show(result.TotalsLine);
    FScreen.Log(result.TotalsLine);
}

bool TListReader::Passed(bool passed, TUpdateFailure failure)
{
    // Only the first failure is kept. For example, if RefuseTooLong records ListRefused, Read's
    // Passed(false, Network) that follows leaves it unchanged.
    if (!passed && FFailure == TUpdateFailure::None)
        FFailure = failure;
    return passed;
}

std::optional<TAcceptedList> TListReader::Read(const QString& trustedKeys, TMemTable& rows)
{
    const QString manifest = ManifestLocalPath();
    const QString signaturePath = manifest + SignatureFileSuffix;
    TListSignature signature(FSource, FServerDir, FScreen);
    qint64 size = 0;
    bool viaPlainHttp = false;
    QStringList lines;
    using enum TUpdateFailure;
    // The reset makes Failure describe this read only.
    FFailure = None;
    // The short-circuit order matters. Old files are removed before any download so stale ones
    // cannot be read. The signature is fetched before the manifest because it sets the manifest's
    // size limit. The manifest's bytes are checked against the signature before its lines are
    // read.
    const bool ok =
        Passed(RemovePreviousManifest(manifest) && RemovePreviousManifest(signaturePath),
               Install) &&
        Passed(CheckServerDirAccessible() && signature.LoadTrustedKeys(trustedKeys),
               Configuration) &&
        Passed(signature.DownloadSignature(signaturePath), ListRefused) &&
        Passed(DownloadManifest(manifest, size, signature, viaPlainHttp), Network) &&
        Passed(CheckManifestNotEmpty(size) && signature.CheckSignedManifest(manifest) &&
                   ReadManifest(manifest, lines) && CheckManifestHeader(lines) &&
                   signature.AcceptSignedList(lines, viaPlainHttp),
               ListRefused);
    if (!ok)
        return std::nullopt;
    // Rows are touched only after every check has passed, so a failed read leaves them as they
    // were.
    CompareWithInstalled(lines, rows);
    // The answer carries whether signing was required and the signed files, keyed by decoded name.
    return signature.Accepted();
}
