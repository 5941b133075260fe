#include "update/UpdateSettings.h"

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
    return IsBlank(configured) ? DefaultUpdateServerBaseUrl : configured;
}

QString ConfiguredPublicationKeys()
{
    return GetParameterConfiguration(QStringLiteral("ChiaviPubblicheAggiornamenti"), QString());
}
