/*
 * Reads the update settings from the configuration parameters and turns them into the server
 * address, the trusted keys, the size limits and the transfer settings. Each numeric key goes
 * through ConfiguredPositive, so a blank, unreadable or non-positive value falls back to the
 * struct's own default.
 */
#include "update/UpdateSettings.h"

#include "base/DebugTrace.h"
#include "base/TextUtils.h"
#include "config/ConfigParameters.h"
#include "config/PathMacros.h"

namespace {
// A publication server is a site setting; this is the address used when the site has none.
const QString DefaultUpdateServerBaseUrl = QStringLiteral("https://aggiornamenti.palvorex.it");
} // namespace

QString ConfiguredUpdateServerBaseUrl()
{
    const QString configured =
        GetParameterConfiguration(QStringLiteral("UrlServerAggiornamenti"), QString()).trimmed();
    // The value is trimmed first, so one made only of spaces also gets the default address.
    return IsBlank(configured) ? DefaultUpdateServerBaseUrl : configured;
}

QString ConfiguredPublicationKeys()
{
    return GetParameterConfiguration(QStringLiteral("ChiaviPubblicheAggiornamenti"), QString());
}

namespace {

// A positive number of the configuration, or fallback.
double ConfiguredPositive(const QString& key, double fallback)
{
    const QString text = GetParameterConfiguration(key, QString()).trimmed();
    if (IsBlank(text))
        return fallback;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok && value > 0)
        return value;
    DebugTrace(QStringLiteral("*** ") + key + QStringLiteral("=\"") + text +
               QStringLiteral("\" non è un numero positivo: vale ") + QString::number(fallback));
    return fallback;
}

} // namespace

TUpdateLimits ConfiguredUpdateLimits()
{
    constexpr double MiB = 1024.0 * 1024.0;
    TUpdateLimits limits;
    limits.MaxManifestBytes = qint64(ConfiguredPositive(QStringLiteral("DimensioneMassimaElenco"),
                                                        double(limits.MaxManifestBytes)));
    limits.MaxExpansionRatio = ConfiguredPositive(QStringLiteral("RapportoMassimoDecompressione"),
                                                  limits.MaxExpansionRatio);
    // The key is in MiB while the field is in bytes: the default of 64 MiB is divided down to 64
    // as the fallback, and a configured 100 becomes 100 × 1048576 bytes.
    limits.FreeSpaceReserve = qint64(
        ConfiguredPositive(QStringLiteral("SpazioLiberoMinimoMB"), limits.FreeSpaceReserve / MiB) *
        MiB);
    return limits;
}

TTransferSettings ConfiguredTransferSettings()
{
    TTransferSettings settings;
    // int() truncates, so a configured 2.7 gives 2 connections.
    settings.ConnectionsPerServer = int(
        ConfiguredPositive(QStringLiteral("ConnessioniDownload"), settings.ConnectionsPerServer));
    // The fallback 0 means no limit when the key is absent; a configured 512 gives 524288 bytes a
    // second.
    settings.MaxBytesPerSecond =
        qint64(ConfiguredPositive(QStringLiteral("LimiteBandaKBs"), 0) * 1024);
    return settings;
}
