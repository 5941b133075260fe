#include "net/DownloadFile.h"

#include "base/BusyCursor.h"
#include "base/DebugTrace.h"
#include "base/TextCodec.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "config/PathMacros.h"
#include "files/DiskReserve.h"
#include "files/IOUtils.h"
#include "files/KvrDirectory.h"
#include "files/KvrFile.h"
#include "net/HttpClient.h"
#include "platform/InternetState.h"

#include <QFile>
#include <QStringConverter>

#include <memory>

namespace {

const QLatin1String NotFoundMarker("404 Not Found");
constexpr qint64 SmallBodyLimit = 5120;

// Without a byte-order mark the page is in the ANSI code page, where the ASCII marker keeps
// its bytes: searching them spares decoding every small file.
bool ContainsNotFoundMarker(const QByteArray& page)
{
    if (!QStringConverter::encodingForData(page))
        return page.toLower().contains("404 not found");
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
        const QString noRoom = FReserve.Check(FWritten + size);
        if (!noRoom.isEmpty()) {
            setErrorString(noRoom);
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

class TDownload
{
public:
    TDownload(const QString& url, const QString& target, bool trace, TDownloadDetails& details)
        : FUrl(url), FTarget(target), FTrace(trace), FDetails(details)
    {
    }
    void Run();
    int Status() const { return FStatus; }
    QString Message() const { return FMessage; }

private:
    void CheckConnection();
    void RemoveOldTarget();
    void CheckTargetFolder();
    void Fetch(const QString& requestUrl, bool mayRetry);
    bool Transfer(QFile& file, const QString& requestUrl, QString& errorText);
    void Fail(const QString& errorText, bool mayRetry);
    void CheckNotFoundPage();
    void Finish();
    void Trace(const QString& text) const;

    const QString FUrl;
    QString FTarget;
    const bool FTrace;
    TDownloadDetails& FDetails;
    int FStatus = -1;
    QString FMessage;
    bool FOk = true;
    bool FRetry = false;
    bool FLocalFailure = false; // the failure lies on this side: another try cannot mend it
    std::unique_ptr<THttpClient> FClient;
};

void TDownload::Run()
{
    FOk = !FUrl.isEmpty() && !FTarget.isEmpty();
    CheckConnection();
    RemoveOldTarget();
    TBusyCursorScope busy;
    CheckTargetFolder();
    if (FOk)
        Fetch(FUrl, IsSecureScheme(FUrl));
    if (FRetry) {
        FOk = true;
        FStatus = -1;
        FMessage.clear();
        Fetch(FUrl.left(4) + FUrl.mid(5), false);
        FDetails.ViaPlainHttp = FOk;
    }
    CheckNotFoundPage();
    Finish();
}

void TDownload::CheckConnection()
{
    if (!FOk || IsInternetConnected())
        return;
    FStatus = -2;
    FMessage = _("Non c'è connessione a internet");
    FOk = false;
}

void TDownload::RemoveOldTarget()
{
    if (!FOk)
        return;
    FTarget = ExpandPathMacros(FTarget);
    if (TKvrFile::Exists(FTarget)) {
        TKvrFile::DeleteFile(FTarget);
        Trace(QStringLiteral("Eliminato file che deve essere sovrascritto \"%1\"").arg(FTarget));
    }
}

void TDownload::CheckTargetFolder()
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

void TDownload::Fetch(const QString& requestUrl, bool mayRetry)
{
    FRetry = false;
    Trace((requestUrl == FUrl ? QStringLiteral("> prova download \"%1\"")
                              : QStringLiteral("> ritenta download \"%1\""))
              .arg(requestUrl));
    TReservedFile file(FTarget, FDetails.FreeSpaceReserve);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        // No client exists yet and plain HTTP cannot create the file either: no retry.
        Fail(file.errorString(), false);
        return;
    }
    QString errorText;
    if (!Transfer(file, requestUrl, errorText)) {
        file.close();
        file.remove();
        // The server answered, securely, with more than was asked for: plain HTTP would only
        // expose the same answer and hide the reason. A full disk or a stop asked for by the
        // user is no matter of the connection either.
        Fail(errorText, mayRetry && !FDetails.TooLong && !FLocalFailure);
    }
}

bool TDownload::Transfer(QFile& file, const QString& requestUrl, QString& errorText)
{
    if (!FClient) {
        FClient = std::make_unique<THttpClient>();
        FClient->SetUserAgent("Palvorex");
    }
    const THttpResult result =
        FClient->Get(requestUrl, file, FDetails.MaxBytes, FDetails.StopRequested);
    if (!result.Ok) {
        FDetails.TooLong = FDetails.TooLong || result.TooLong;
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
              .arg(FTarget, requestUrl)
              .arg(result.BytesWritten));
    file.close();
    if (file.error() != QFileDevice::NoError) {
        errorText = WriteFailureText(FTarget, file.errorString());
        return false;
    }
    return true;
}

void TDownload::Fail(const QString& errorText, bool mayRetry)
{
    FOk = false;
    if (errorText.contains(NotFoundMarker, Qt::CaseInsensitive)) {
        FMessage = SafeFormat(_("File non trovato \"%s\""), {FUrl});
    } else {
        FRetry = mayRetry;
        FStatus = -3;
        const QString certName = FClient ? CertFailureName(FClient->CertFailures()) : QString();
        FMessage =
            SafeFormat(_("Errore durante download. %s"), {errorText}) + QLatin1Char(' ') + certName;
    }
    Trace(FMessage);
}

void TDownload::CheckNotFoundPage()
{
    if (!FOk)
        return;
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

void TDownload::Finish()
{
    if (FOk && !TKvrFile::Exists(FTarget)) {
        FStatus = -4;
        FMessage = _("File non scaricato");
        FOk = false;
    }
    if (FOk) {
        FStatus = 0;
        FMessage = SafeFormat(_("Eseguito download %s"), {FTarget});
    }
}

void TDownload::Trace(const QString& text) const
{
    if (FTrace)
        DebugTrace(text);
}

} // namespace

void DownloadFile(const QString& url, const QString& targetFile, int& status, QString& message,
                  bool trace)
{
    TDownloadDetails details;
    DownloadFile(url, targetFile, status, message, trace, details);
}

void DownloadFile(const QString& url, const QString& targetFile, int& status, QString& message,
                  bool trace, TDownloadDetails& details)
{
    message.clear();
    status = -1;
    details.ViaPlainHttp = false;
    details.TooLong = false;
    TDownload download(url, targetFile, trace, details);
    download.Run();
    status = download.Status();
    message = download.Message();
    if (trace)
        DebugTrace(message);
}
