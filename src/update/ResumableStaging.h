// Gzip copies that a run could not finish, kept for a later run to continue: where they live,
// what identifies each, and what of them a new run keeps.
//
// Where: the window's staging folders carry a random suffix per instance, so a later instance
// would never find them again. The gzip copies of a run go instead to one folder per ServerDir
// beside them ("LZ-" and a digest of ServerDir's path). Only a run uses it, and a run holds the
// update lock <ServerDir>.lock throughout, so two instances never share it; the manifest of a
// read stays in the instance's own folder. The 30-day clean-up of the staging parent reaches it
// too: a copy left alone that long goes, and a run removes what that clean-up left half of.
// The folder is used only when it is a real folder of this program's user; otherwise the run
// works in the instance's own folder and nothing is continued.
//
// What: beside each partial "<name>.gzip" lies "<name>.gzip.resume", written before the first
// byte of the body reaches the copy: the address, the If-Range validator of the answer, and
// the signed size of the gzip copy (-1 for an unsigned list). A copy is continued only when the
// next run asks for the same address with the same signed size.
#pragma once

#include "update/StagingFolders.h"

#include <QByteArray>
#include <QString>

// The staging folders of a run on serverDir: the instance's folder of checked files, and the
// resumable folder of gzip copies.
TStagingFolders RunStagingFolders(const TStagingFolders& instance, const QString& serverDir);

// Empties the folder of checked files (a run installs only what it fetched itself) and keeps,
// of the gzip copies, only those that can be continued. Answers the folder that could not be
// made ready, else empty.
QString PrepareRunStagingFolders(const TStagingFolders& run);

struct TPartialDownload
{
    QString Url;
    QByteArray IfRange;
    qint64 SignedSize = -1;
};

// How much of the gzip copy compressed can be continued for this download: the record must
// match and the copy hold some bytes (and fewer than the signed size). Otherwise the copy and
// its record go, and the answer is 0.
qint64 ContinuableBytes(const QString& compressed, const TPartialDownload& download,
                        QByteArray& ifRange);
// Records what identifies the body beginning in compressed; an empty validator removes the
// record instead, so the copy will not be continued.
void RecordPartialDownload(const QString& compressed, const TPartialDownload& download);
// The copy is whole (or given up): nothing of it is to be continued.
void ForgetPartialRecord(const QString& compressed);
// The copy and its record go.
void RemovePartialDownload(const QString& compressed);
