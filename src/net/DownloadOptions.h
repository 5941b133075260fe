// Process-wide settings of the HTTP client: time-outs, extra trust and revocation lists.
#pragma once

#include <QString>

struct TDownloadOptions
{
    // The Windows HTTP service's defaults: 60 s to connect, 30 s without receiving anything.
    int ConnectTimeoutSeconds = 60;
    int ReceiveTimeoutSeconds = 30;
    // A floor of progress: a transfer that averages less than this many bytes a second for
    // LowSpeedSeconds fails, so a server trickling a byte now and then cannot hold a run for
    // ever (the receive time-out never fires while something arrives).
    int LowSpeedBytesPerSecond = 64;
    int LowSpeedSeconds = 60;
    // A PEM bundle trusted besides the system store; empty: the first of the environment's
    // CURL_CA_BUNDLE and SSL_CERT_FILE that names a file other than the system bundle.
    QString CaBundle;
    // A PEM revocation list; when given, every certificate of the chain must be checkable
    // against it. Empty: revocation is not checked.
    QString RevocationList;
};

TDownloadOptions DownloadOptions();
void SetDownloadOptions(const TDownloadOptions& options);
