// The two staging folders of a run: the gzip copies as downloaded, and the checked files as
// they will be installed, both keeping the sub-folders of the published names.
#pragma once

#include <QString>

struct TStagingFolders
{
    QString Compressed;   // CartellaPalvorexUPDLZ
    QString Decompressed; // CartellaPalvorexUPD
};

// One window instance's folders: the random part and the window handle keep two instances
// from sharing them.
TStagingFolders StagingFoldersFor(const QString& instanceSuffix);
QString StagingParentFolder();

// Where a published name's gzip copy and its checked file are staged.
QString CompressedStagedPath(const TStagingFolders& folders, const QString& manifestName);
QString DecompressedStagedPath(const TStagingFolders& folders, const QString& manifestName);

// Empties both folders and makes them again; answers the folder that could not be, else empty.
QString RecreateStagingFolders(const TStagingFolders& folders);
