// Process-wide settings of the HTTP client: time-outs, extra trust and revocation lists.
#pragma once

#include <QString>

struct TDownloadOptions
{
    // The Windows HTTP service's defaults: 60 s to connect, 30 s without receiving anything.
    int ConnectTimeoutSeconds = 60;
    int ReceiveTimeoutSeconds = 30;
    // A PEM bundle trusted besides the system store; empty: the first of the environment's
    // CURL_CA_BUNDLE and SSL_CERT_FILE that names a file other than the system bundle.
    QString CaBundle;
    // A PEM revocation list; when given, every certificate of the chain must be checkable
    // against it. Empty: revocation is not checked.
    QString RevocationList;
};

TDownloadOptions DownloadOptions();
void SetDownloadOptions(const TDownloadOptions& options);
