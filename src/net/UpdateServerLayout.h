// Where the update server keeps a customer's publication: base + "/clienti/" + folder + "/bin/".
#pragma once

#include <QString>

QString PublicationFolderUrl(const QString& baseUrl, const QString& updateFolder);
QString ManifestUrl(const QString& baseUrl, const QString& updateFolder);
// The gzip copy of a published file; name is the manifest name (backslashes allowed).
QString PublishedFileUrl(const QString& baseUrl, const QString& updateFolder, const QString& name);

// Backslashes become "/", and every character that cannot stand in a URL path (blank, "#",
// "?", "%", non-ASCII, ...) is percent-encoded as UTF-8, so every published name can be fetched.
QString EncodeUrlPath(const QString& path);
