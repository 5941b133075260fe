/*
 * Runs one download as a sequence of steps around a single HTTP client. Start checks the
 * connection, the old target and its folder, then BeginAttempt opens the target and hands it to
 * the client. TransferDone judges each result: it may start over from zero, keep or remove a cut
 * body, or retry a secure address once over plain HTTP. Finish then fixes the status and message.
 * FPending, FOk, FStatus and FMessage carry the state between these steps, and FDetails is written
 * back for the caller.
 */
#include "net/DownloadFile.h"

#include "net/DownloadJob.h"

#include "base/DebugTrace.h"
#include "base/TextCodec.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "config/PathMacros.h"
#include "files/DiskReserve.h"
#include "files/IOUtils.h"
#include "files/KvrDirectory.h"
#include "files/KvrFile.h"
#include "platform/InternetState.h"

#include <QStringConverter>

#include <memory>

namespace {

const QLatin1String NotFoundMarker("404 Not Found");
// Bodies of this size or larger are never scanned for the marker.
constexpr qint64 SmallBodyLimit = 5120;

// Without a byte-order mark the page is in the ANSI code page, where the ASCII marker keeps
// its bytes: searching them spares decoding every small file.
bool ContainsNotFoundMarker(const QByteArray& page)
{
    if (!QStringConverter::encodingForData(page))
        return page.toLower().contains("404 not found");
    // With a mark the bytes are decoded first, since a UTF-16 page would not hold the ASCII marker
    // bytes in a row.
    return DecodeText(page).contains(NotFoundMarker, Qt::CaseInsensitive);
}

// The target of a download: it refuses to grow once its disk would keep less than a reserve,
// so a server that never stops cannot fill the disk.
class TReservedFile : public QFile
{
public:
    TReservedFile(const QString& name, qint64 reserve) : QFile(name), FReserve(name, reserve) {}

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        // The check covers every byte this file has written plus the new block: a 4096-byte write
        // after 10000 bytes asks the reserve about 14096.
        const QString noRoom = FReserve.Check(FWritten + size);
        if (!noRoom.isEmpty()) {
            setErrorString(noRoom);
            // Returning -1 makes QFile's write fail, with noRoom as its error text.
            return -1;
        }
        const qint64 written = QFile::writeData(data, size);
        FWritten += qMax<qint64>(written, 0);
        return written;
    }

private:
    TDiskReserve FReserve;
    qint64 FWritten = 0;
};

bool IsSecureScheme(const QString& url)
{
    return url.startsWith(QLatin1String("https"), Qt::CaseInsensitive);
}

} // namespace

// The outcome flags in details are cleared at once, so values left by an earlier download with the
// same details do not survive.
TDownloadJob::TDownloadJob(const QString& url, const QString& targetFile, bool trace,
                           TDownloadDetails& details)
    : FUrl(url), FTarget(targetFile), FTrace(trace), FDetails(details),
      FResumeFrom(details.ResumeFrom)
{
    FDetails.ViaPlainHttp = false;
    FDetails.TooLong = false;
    FDetails.Continued = false;
    FDetails.CutBodyKept = false;
}

TDownloadJob::~TDownloadJob() = default;

// The first call starts the job; after that it returns the client only while a transfer waits for
// TransferDone, and nullptr once nothing is pending.
THttpClient* TDownloadJob::NextTransfer()
{
    if (!FStarted) {
        FStarted = true;
        Start();
    }
    return FPending ? FClient.get() : nullptr;
}

void TDownloadJob::Start()
{
    // Each check below does nothing once FOk is false, so the first failure fixes the status and
    // message.
    FOk = !FUrl.isEmpty() && !FTarget.isEmpty();
    CheckConnection();
    RemoveOldTarget();
    FBusy.emplace();
    CheckTargetFolder();
    if (FOk)
        BeginAttempt(FUrl, IsSecureScheme(FUrl));
    // With no transfer begun, Start finishes the job at once.
    if (!FPending)
        Finish();
}

void TDownloadJob::CheckConnection()
{
    if (!FOk || IsInternetConnected())
        return;
    FStatus = -2;
    FMessage = _("Non c'è connessione a internet");
    FOk = false;
}

void TDownloadJob::RemoveOldTarget()
{
    if (!FOk)
        return;
    FTarget = ExpandPathMacros(FTarget);
    // Held bytes are reused only when the file has exactly ResumeFrom bytes; 900 bytes on disk
    // against ResumeFrom 1000 drops the resume and deletes the file.
    if (FResumeFrom > 0 && TKvrFile::GetFileSize(FTarget) == FResumeFrom) {
        Trace(QStringLiteral("> riprende \"%1\" da %2 byte").arg(FTarget).arg(FResumeFrom));
        return;
    }
    FResumeFrom = 0;
    if (TKvrFile::Exists(FTarget)) {
        TKvrFile::DeleteFile(FTarget);
        Trace(QStringLiteral("Eliminato file che deve essere sovrascritto \"%1\"").arg(FTarget));
    }
}

void TDownloadJob::CheckTargetFolder()
{
    if (!FOk)
        return;
    const qsizetype slash = FTarget.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    if (!TKvrDirectory::ExistsEx(FTarget.left(slash + 1), FMessage)) {
        FStatus = -3;
        FOk = false;
    }
}

void TDownloadJob::BeginAttempt(const QString& requestUrl, bool mayRetry)
{
    FRetry = false;
    FMayRetry = mayRetry;
    FIfRange.clear();
    FBodyStarted = false;
    FDetails.CutBodyKept = false;
    Trace((requestUrl == FUrl ? QStringLiteral("> prova download \"%1\"")
                              : QStringLiteral("> ritenta download \"%1\""))
              .arg(requestUrl));
    FFile = std::make_unique<TReservedFile>(FTarget, FDetails.FreeSpaceReserve);
    // Append keeps the held bytes to be continued; Truncate starts from an empty file.
    const QIODevice::OpenMode mode = FResumeFrom > 0 ? QIODevice::Append : QIODevice::Truncate;
    if (!FFile->open(QIODevice::WriteOnly | mode | QIODevice::Unbuffered)) {
        // No client exists yet and plain HTTP cannot create the file either: no retry.
        Fail(FFile->errorString(), false);
        FFile.reset();
        return;
    }
    // The client is created once and reused by the retry and by the start-over.
    if (!FClient) {
        FClient = std::make_unique<THttpClient>();
        FClient->SetUserAgent("Palvorex");
    }
    FClient->SetAlone(FAlone);
    FClient->Begin(requestUrl, *FFile, FDetails.MaxBytes, FDetails.StopRequested, Continuation());
    FRequestUrl = requestUrl;
    FPending = true;
}

THttpContinuation TDownloadJob::Continuation()
{
    THttpContinuation continuation;
    continuation.From = FResumeFrom;
    continuation.IfRange = FDetails.ResumeIfRange;
    // Called when the server sends the whole body instead of the rest: the held bytes are cut so
    // the full body does not land after them.
    continuation.EmptySink = [this] {
        Trace(QStringLiteral("> \"%1\" arriva intero: ricomincia da zero").arg(FTarget));
        return FFile->resize(0);
    };
    continuation.BodyStarts = [this](const THttpValidators& validators, bool continues) {
        FBodyStarted = true;
        FIfRange = validators.IfRange();
        // A continued body without its own validator keeps the one it continues, so a later resume
        // still has something to match.
        if (continues && FIfRange.isEmpty())
            FIfRange = FDetails.ResumeIfRange;
        FDetails.Continued = continues;
        if (FDetails.BodyStarts)
            FDetails.BodyStarts(FIfRange, continues);
    };
    return continuation;
}

bool TDownloadJob::MustStartOver(const THttpResult& result) const
{
    return FResumeFrom > 0 && result.RangeRefused;
}

// The bytes held do not match what the server has: they go, and the whole body is asked for.
void TDownloadJob::StartOver()
{
    Trace(QStringLiteral("> \"%1\" non può essere ripreso: ricomincia da zero").arg(FTarget));
    FFile->close();
    FFile.reset();
    RemoveTarget();
    // Same address and same retry right; FResumeFrom is now 0, so the new attempt truncates.
    BeginAttempt(FRequestUrl, FMayRetry);
}

// Kept: a body cut on its way with a validator to continue it by, or bytes held from before
// that this transfer never touched (the server did not answer). Whatever the server refused
// or sent too much of goes.
void TDownloadJob::KeepOrRemove(bool bodyCut, bool refused)
{
    FFile->close();
    const bool untouched = !FBodyStarted && FResumeFrom > 0 && !refused;
    const bool continuable = FBodyStarted && bodyCut && !FIfRange.isEmpty();
    // The size check keeps an empty file from being kept.
    if (FDetails.KeepCutBody && (untouched || continuable) && TKvrFile::GetFileSize(FTarget) > 0) {
        FDetails.CutBodyKept = true;
        Trace(QStringLiteral("> tenuto \"%1\" per riprenderlo").arg(FTarget));
        return;
    }
    RemoveTarget();
}

void TDownloadJob::RemoveTarget()
{
    QFile::remove(FTarget);
    FResumeFrom = 0;
}

void TDownloadJob::TransferDone(const THttpResult& result)
{
    FPending = false;
    // A refused range restarts the same attempt, and the retry logic below does not run.
    if (MustStartOver(result)) {
        StartOver();
    } else {
        QString errorText;
        if (!Received(result, errorText)) {
            // bodyCut counts only a break on the way, not an over-long body or a failed write;
            // refused counts an HTTP error status, an over-long body or a failed write.
            KeepOrRemove(result.CutInBody && !result.TooLong && !result.WriteFailed,
                         result.StatusCode >= 400 || result.TooLong || result.WriteFailed);
            // The server answered, securely, with more than was asked for: plain HTTP would
            // only expose the same answer and hide the reason. A full disk or a stop asked for
            // by the user is no matter of the connection either, nor a body cut on its way:
            // plain HTTP mends certificates, not links.
            Fail(errorText, FMayRetry && !FDetails.TooLong && !FLocalFailure && !result.CutInBody);
        }
        FFile.reset();
        if (FRetry) {
            FOk = true;
            FStatus = -1;
            FMessage.clear();
            BeginAttempt(FUrl.left(4) + FUrl.mid(5), false);
        }
    }
    // A retry or start-over that has begun leaves the job pending, to end in a later TransferDone.
    if (FPending)
        return;
    if (FRequestUrl != FUrl)
        FDetails.ViaPlainHttp = FOk;
    CheckNotFoundPage();
    Finish();
}

void TDownloadJob::RunHere()
{
    while (THttpClient* client = NextTransfer())
        TransferDone(client->Perform());
}

void TDownloadJob::Abandon()
{
    if (!FPending)
        return;
    FClient->Drop();
    FPending = false;
    // Counted as a body cut without refusal, so with KeepCutBody and a validator the bytes stay
    // for a later resume.
    KeepOrRemove(true, false);
    FFile.reset();
    Fail(_("trasferimento interrotto su richiesta"), false);
    Finish();
}

bool TDownloadJob::Received(const THttpResult& result, QString& errorText)
{
    if (!result.Ok) {
        FDetails.TooLong = FDetails.TooLong || result.TooLong;
        // FLocalFailure blocks the plain-HTTP retry after a failed write or a stop the caller
        // asked for.
        FLocalFailure = result.WriteFailed || (FDetails.StopRequested && FDetails.StopRequested());
        if (result.TooLong)
            errorText = SafeFormat(_("la risposta supera i %s byte attesi"),
                                   {QString::number(FDetails.MaxBytes)});
        else if (result.WriteFailed)
            errorText = WriteFailureText(FTarget, result.ErrorText);
        else
            errorText = result.ErrorText;
        return false;
    }
    Trace(QStringLiteral("> Ricevuto file \"%1\" da \"%2\"  size=%3")
              .arg(FTarget, FRequestUrl)
              .arg(result.BytesWritten));
    FFile->close();
    // An error left on the file after closing fails the download even though the transfer
    // succeeded.
    if (FFile->error() != QFileDevice::NoError) {
        errorText = WriteFailureText(FTarget, FFile->errorString());
        return false;
    }
    return true;
}

void TDownloadJob::Fail(const QString& errorText, bool mayRetry)
{
    FOk = false;
    // A not-found text sets no retry and leaves FStatus unchanged.
    if (errorText.contains(NotFoundMarker, Qt::CaseInsensitive)) {
        FMessage = SafeFormat(_("File non trovato \"%s\""), {FUrl});
    } else {
        FRetry = mayRetry;
        FStatus = -3;
        // The name of the first certificate reason goes at the end; it is empty when the client
        // reports none.
        const QString certName = FClient ? CertFailureName(FClient->CertFailures()) : QString();
        FMessage =
            SafeFormat(_("Errore durante download. %s"), {errorText}) + QLatin1Char(' ') + certName;
    }
    Trace(FMessage);
}

void TDownloadJob::CheckNotFoundPage()
{
    if (!FOk)
        return;
    // Only small bodies are read; a file of 5120 bytes or more counts as real content.
    if (TKvrFile::GetFileSize(FTarget) >= SmallBodyLimit)
        return;
    QFile file(FTarget);
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (ContainsNotFoundMarker(file.readAll())) {
        FMessage = SafeFormat(_("File non trovato \"%s\""), {FUrl});
        FOk = false;
    }
}

void TDownloadJob::Finish()
{
    // A job still ok whose file is not there ends with status -4.
    if (FOk && !TKvrFile::Exists(FTarget)) {
        FStatus = -4;
        FMessage = _("File non scaricato");
        FOk = false;
    }
    if (FOk) {
        FStatus = 0;
        FMessage = SafeFormat(_("Eseguito download %s"), {FTarget});
    }
    FBusy.reset();
    FOver = true;
}

void TDownloadJob::Trace(const QString& text) const
{
    if (FTrace)
        DebugTrace(text);
}

// A caller without details gets the defaults: no byte limit, no reserve and no resume.
void DownloadFile(const QString& url, const QString& targetFile, int& status, QString& message,
                  bool trace)
{
    TDownloadDetails details;
    DownloadFile(url, targetFile, status, message, trace, details);
}

void DownloadFile(const QString& url, const QString& targetFile, int& status, QString& message,
                  bool trace, TDownloadDetails& details)
{
    TDownloadJob download(url, targetFile, trace, details);
    download.RunHere();
    status = download.Status();
    message = download.Message();
    if (trace)
        DebugTrace(message);
}
