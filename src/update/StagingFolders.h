// The two staging folders of a run: the gzip copies as downloaded, and the checked files as
// they will be installed, both keeping the sub-folders of the published names.
#pragma once

#include <QByteArray>
#include <QString>

struct TStagingFolders
{
    QString Compressed;   // CartellaPalvorexUPDLZ
    QString Decompressed; // CartellaPalvorexUPD
};

// A staged file as the fetch's checks found it. The install copies it only while it still is:
// the size and the CRC-32 of the bytes it copies must match, which costs a fraction of a
// second digest, and the journal keeps the MD5 for a recovery to check the installed file.
struct TCheckedContent
{
    qint64 Size = 0;
    QByteArray Md5Hex; // upper-case
    quint32 Crc32 = 0;
};

// One window instance's folders: the random part and the window handle keep two instances
// from sharing them.
TStagingFolders StagingFoldersFor(const QString& instanceSuffix);
QString StagingParentFolder();

// Where a published name's gzip copy and its checked file are staged.
QString CompressedStagedPath(const TStagingFolders& folders, const QString& manifestName);
QString DecompressedStagedPath(const TStagingFolders& folders, const QString& manifestName);

// Empties one folder and makes it again; false when it could not be.
bool RecreateStagingFolder(const QString& folder);
// Empties both folders and makes them again; answers the folder that could not be, else empty.
QString RecreateStagingFolders(const TStagingFolders& folders);
