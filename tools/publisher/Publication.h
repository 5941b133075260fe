// A publication: the gzip copy of every file of a program folder, and the manifest listing them.
#pragma once

#include "base/DateTime.h"

#include <QByteArray>
#include <QString>

struct TPublishOptions
{
    QString ProgramFolder;
    QString PublicationFolder;
    // yyyymmdd; empty: today.
    QString PublicationDate;
    QString Note;
    // An Ed25519 private key in PEM: when given, elencofile.txt.firma is written as well.
    QString PrivateKeyFile;
    // Must grow with every signed publication: clients refuse a lower one than they accepted.
    quint64 Serial = 0;
    int ValidityDays = 30;
};

struct TPublishResult
{
    bool Ok = false;
    QString Error;
    int FileCount = 0;
};

// Writes <name>.gzip for every file (sub-folders kept), then elencofile.txt, so the manifest
// never names a copy that is not there yet, then (with a key) its signature file.
TPublishResult Publish(const TPublishOptions& options);

// Writes prefix.key (the PEM private key, readable by its owner only) and prefix.pub (the
// Base64 public key on one line, for ChiaviPubblicheAggiornamenti). Empty text on success;
// existing files are never overwritten.
QString MakeKeyPair(const QString& prefix);

// The manifest's texts. Names use backslashes; "&" and control characters become character
// references, which the reader decodes.
QString ManifestName(const QString& relativePath);
QString ManifestHeaderLine(const QString& publicationDate, TDateTime now, int fileCount,
                           const QString& note);
QString ManifestFileLine(const QString& name, TDateTime published, const QByteArray& md5);
// Whole seconds, local time.
QString YmdText(TDateTime value);
QString HmsText(TDateTime value);
