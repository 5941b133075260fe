// The read's checks of a signed list: trusted keys, the signature file, the accepted serial.
#include "update/ListSignature.h"

#include "base/TextUtils.h"
#include "base/Translate.h"
#include "base/XmlText.h"
#include "files/IOUtils.h"
#include "files/WholeFile.h"
#include "net/DownloadFile.h"
#include "net/UpdateServerLayout.h"
#include "update/UpdateManifest.h"
#include "update/UpdateScreen.h"

#include <QFile>
#include <QRegularExpression>

TListSignature::TListSignature(const TUpdateSource& source, const QString& serverDir,
                               IUpdateScreen& screen)
    : FSource(source), FServerDir(serverDir), FScreen(screen)
{
}

void TListSignature::RefuseList(const QString& reason)
{
    FScreen.ShowAndLog(_("Elenco degli aggiornamenti rifiutato. ") + reason);
}

bool TListSignature::LoadTrustedKeys(const QString& configured)
{
    QString bad;
    if (ParseTrustedKeys(configured, FKeys, bad))
        return true;
    // A mistyped key must not turn the checks off without a word.
    RefuseList(SafeFormat(_("La chiave pubblica \"%s\" di ChiaviPubblicheAggiornamenti non è "
                            "valida."),
                          {bad}));
    return false;
}

bool TListSignature::DownloadSignature(const QString& path)
{
    if (!Required())
        return true;
    const QString url = ManifestUrl(FSource.BaseUrl, FSource.Folder) + SignatureFileSuffix;
    int status = 0;
    QString message;
    TDownloadDetails details;
    details.MaxBytes = MaxSignatureFileSize;
    DownloadFile(url, path, status, message, false, details);
    if (status != 0) {
        RefuseList(SafeFormat(_("Firma dell'elenco non disponibile. %s"), {message}));
        return false;
    }
    quint64 accepted = 0;
    if (!ReadAcceptedSerial(accepted))
        return false;
    const TPublicationCheck check =
        CheckSignedPublication(ReadWholeFile(path), FKeys, UtcSecondsNow(), accepted);
    if (!check.Ok()) {
        RefuseList(check.Message);
        return false;
    }
    FPublication = check.Publication;
    return true;
}

qint64 TListSignature::ManifestSizeLimit() const
{
    // A signed list is no longer than its signature says, so the server cannot send forever.
    return Required() ? FPublication.ManifestSize : -1;
}

bool TListSignature::CheckSignedManifest(const QString& path)
{
    if (!Required() || ManifestMatches(FPublication, ReadWholeFile(path)))
        return true;
    RefuseList(_("L'elenco scaricato non è quello firmato."));
    return false;
}

bool TListSignature::CheckSignatureCoversList(const QStringList& lines)
{
    QHash<QString, TSignedFile> signedFiles;
    for (const auto& [name, file] : FPublication.Files)
        signedFiles.insert(name, file);
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QString name = ManifestLineName(lines.at(n));
        if (name.isEmpty())
            continue;
        const auto found = signedFiles.constFind(name);
        if (found == signedFiles.cend()) {
            RefuseList(SafeFormat(_("Il file \"%s\" dell'elenco non è compreso nella firma."),
                                  {DecodeXmlCharacterReferences(name)}));
            return false;
        }
        FFiles.insert(DecodeXmlCharacterReferences(name), found.value());
    }
    return true;
}

// The serial is recorded when a read accepts the list, not after a run: a list once seen is
// proof that older ones are superseded, whether or not anything was installed from it, and a
// run installs only rows of the list its read accepted. Waiting for a run would let an older,
// still valid list be served to the next read and installed.
bool TListSignature::AcceptSignedList(const QStringList& lines, bool viaPlainHttp)
{
    if (!Required())
        return true;
    if (!CheckSignatureCoversList(lines) || !RecordAcceptedSerial(FPublication.Serial))
        return false;
    FScreen.ShowAndLog(SafeFormat(
        _("Firma dell'elenco verificata: serie %s, valida fino al %s (UTC)."),
        {QString::number(FPublication.Serial), UtcTextFromSeconds(FPublication.ExpiresUtc)}));
    if (viaPlainHttp)
        FScreen.ShowAndLog(_("L'elenco è arrivato senza connessione sicura (http): accettato "
                             "perché la firma è valida."));
    return true;
}

TAcceptedList TListSignature::Accepted() const
{
    return {Required(), FFiles};
}

// Beside ServerDir, like the backup copies, so every administrator's run sees the same value.
QString TListSignature::AcceptedSerialPath() const
{
    return FolderWithoutDelimiter(FServerDir) + QStringLiteral(".serie-firma");
}

bool TListSignature::ReadAcceptedSerial(quint64& serial)
{
    serial = 0;
    const QString path = AcceptedSerialPath();
    if (!QFile::exists(path))
        return true;
    static const QRegularExpression Digits(QStringLiteral("^[0-9]{1,18}$"));
    const QString text = QString::fromLatin1(ReadWholeFile(path)).trimmed();
    if (Digits.match(text).hasMatch()) {
        serial = text.toULongLong();
        return true;
    }
    // Reading it as 0 would reopen the door to every older list.
    RefuseList(SafeFormat(_("Il numero di serie registrato in \"%s\" non è leggibile."), {path}));
    return false;
}

bool TListSignature::RecordAcceptedSerial(quint64 serial)
{
    quint64 recorded = 0;
    if (!ReadAcceptedSerial(recorded))
        return false;
    // Another administrator may have accepted a newer list meanwhile.
    if (recorded >= serial)
        return true;
    const QString path = AcceptedSerialPath();
    if (WriteWholeFile(path, QByteArray::number(serial) + '\n'))
        return true;
    RefuseList(
        SafeFormat(_("Impossibile registrare il numero di serie della firma in \"%s\"."), {path}));
    return false;
}
