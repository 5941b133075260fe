#include "net/DownloadFile.h"

#include "base/BusyCursor.h"
#include "base/DebugTrace.h"
#include "base/TextCodec.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "config/PathMacros.h"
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
    QFile file(FTarget);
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
        // expose the same answer and hide the reason.
        Fail(errorText, mayRetry && !FDetails.TooLong);
    }
}

bool TDownload::Transfer(QFile& file, const QString& requestUrl, QString& errorText)
{
    if (!FClient) {
        FClient = std::make_unique<THttpClient>();
        FClient->SetUserAgent("Palvorex");
    }
    const THttpResult result = FClient->Get(requestUrl, file, FDetails.MaxBytes);
    if (!result.Ok) {
        FDetails.TooLong = FDetails.TooLong || result.TooLong;
        errorText = result.TooLong ? SafeFormat(_("la risposta supera i %s byte attesi"),
                                                {QString::number(FDetails.MaxBytes)})
                                   : result.ErrorText;
        return false;
    }
    Trace(QStringLiteral("> Ricevuto file \"%1\" da \"%2\"  size=%3")
              .arg(FTarget, requestUrl)
              .arg(result.BytesWritten));
    file.close();
    if (file.error() != QFileDevice::NoError) {
        errorText = file.errorString();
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
