/*
 * Builds the update server's URLs: the base without trailing slashes, then /clienti/<folder>/bin/,
 * then either the manifest name or a file name with .gzip appended. Paths are percent-encoded byte
 * by byte over their UTF-8 bytes, with backslashes turned into slashes first.
 */
#include "net/UpdateServerLayout.h"

#include <QByteArray>

namespace {

// RFC 3986 path characters (pchar and "/"), which stay as they are.
bool IsPathCharacter(char c)
{
    // '%' is not in the set, so a literal percent sign is encoded as %25.
    static const QByteArray allowed = QByteArrayLiteral("-._~!$&'()*+,;=:@/");
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           allowed.contains(c);
}

QString TrimmedBase(const QString& baseUrl)
{
    QString base = baseUrl;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

} // namespace

QString EncodeUrlPath(const QString& path)
{
    QString withSlashes = path;
    withSlashes.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const char hexDigits[] = "0123456789ABCDEF";
    QString encoded;
    for (const char c : withSlashes.toUtf8()) {
        if (IsPathCharacter(c)) {
            encoded += QLatin1Char(c);
            continue;
        }
        // Each byte becomes two upper-case hex digits: a blank gives %20 and "é", UTF-8 C3 A9,
        // gives %C3%A9.
        const auto byte = static_cast<unsigned char>(c);
        encoded += QLatin1Char('%');
        encoded += QLatin1Char(hexDigits[byte >> 4]);
        encoded += QLatin1Char(hexDigits[byte & 0x0F]);
    }
    return encoded;
}

QString PublicationFolderUrl(const QString& baseUrl, const QString& updateFolder)
{
    // The update folder is encoded together with the fixed segments; the base URL is not encoded.
    return TrimmedBase(baseUrl) +
           EncodeUrlPath(QStringLiteral("/clienti/") + updateFolder + QStringLiteral("/bin/"));
}

QString ManifestUrl(const QString& baseUrl, const QString& updateFolder)
{
    return PublicationFolderUrl(baseUrl, updateFolder) + QStringLiteral("elencofile.txt");
}

QString PublishedFileUrl(const QString& baseUrl, const QString& updateFolder, const QString& name)
{
    // The name goes through the same encoding, with backslashes turned into slashes, so a name
    // with folders maps onto URL path segments.
    return PublicationFolderUrl(baseUrl, updateFolder) +
           EncodeUrlPath(name + QStringLiteral(".gzip"));
}
