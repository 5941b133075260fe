/*
 * Builds the two staging folders of a run under the temporary folder, gives the staged path of
 * each published name, and empties and remakes the folders. Staged paths are built the same way as
 * installed ones, so sub-folders are kept and backslashes become "/".
 */
#include "update/StagingFolders.h"

#include "config/PathMacros.h"
#include "files/KvrDirectory.h"
#include "platform/ShellCopy.h"
#include "update/UpdateManifest.h"

namespace {

QString StagedPath(const QString& stagingFolder, const QString& manifestName)
{
    return InstalledPathFor(stagingFolder + QLatin1Char('/'), manifestName);
}

} // namespace

bool RecreateStagingFolder(const QString& folder)
{
    PlatformRemoveTree(folder);
    // The existence check makes sure a removal that silently failed is not mistaken for an empty
    // folder.
    return !TKvrDirectory::Exists(folder) && TKvrDirectory::ForceDirectories(folder);
}

QString StagingParentFolder()
{
    return ExpandPathMacros(QStringLiteral("%TEMP%/Palvorex/Covastro"));
}

TStagingFolders StagingFoldersFor(const QString& instanceSuffix)
{
    // The suffix is appended with no separator, so "LZ" and "UPD" become part of the folder name.
    return {ExpandPathMacros(QStringLiteral("%TEMP%/Palvorex/Covastro/LZ")) + instanceSuffix,
            ExpandPathMacros(QStringLiteral("%TEMP%/Palvorex/Covastro/UPD")) + instanceSuffix};
}

QString CompressedStagedPath(const TStagingFolders& folders, const QString& manifestName)
{
    return StagedPath(folders.Compressed, manifestName + QStringLiteral(".gzip"));
}

QString DecompressedStagedPath(const TStagingFolders& folders, const QString& manifestName)
{
    return StagedPath(folders.Decompressed, manifestName);
}

QString RecreateStagingFolders(const TStagingFolders& folders)
{
    // The folders are handled in order and the loop stops at the first failure, so Compressed is
    // left as it was when Decompressed fails.
    for (const QString& folder : {folders.Decompressed, folders.Compressed}) {
        if (!RecreateStagingFolder(folder))
            return folder;
    }
    return QString();
}
