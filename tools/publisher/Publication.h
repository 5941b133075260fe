// A publication: the gzip copy of every file of a program folder, and the manifest listing them.
#pragma once

#include "util/DateTime.h"

#include <QByteArray>
#include <QString>

struct TPublishOptions
{
    QString ProgramFolder;
    QString PublicationFolder;
    // yyyymmdd; empty: today.
    QString PublicationDate;
    QString Note;
};

struct TPublishResult
{
    bool Ok = false;
    QString Error;
    int FileCount = 0;
};

// Writes <name>.gzip for every file (sub-folders kept) and then elencofile.txt, so the manifest
// never names a copy that is not there yet.
TPublishResult Publish(const TPublishOptions& options);

// The manifest's texts. Names use backslashes; "&" and control characters become character
// references, which the reader decodes.
QString ManifestName(const QString& relativePath);
QString ManifestHeaderLine(const QString& publicationDate, TDateTime now, int fileCount,
                           const QString& note);
QString ManifestFileLine(const QString& name, TDateTime published, const QByteArray& md5);
// Whole seconds, local time.
QString YmdText(TDateTime value);
QString HmsText(TDateTime value);
