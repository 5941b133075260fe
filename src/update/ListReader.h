// The read of the published list: fetch it, check it, compare it with ServerDir.
#pragma once

#include "update/AcceptedList.h"
#include "update/UpdateOutcome.h"
#include "update/UpdateSettings.h"

#include <QStringList>

#include <optional>

class IUpdateScreen;
class TListSignature;
class TMemTable;

class TListReader
{
public:
    // serverDir with its trailing "/"; the manifest is downloaded into stagingFolder and may
    // not be larger than maxManifestBytes unless its signature says so.
    TListReader(const TUpdateSource& source, const QString& serverDir, const QString& stagingFolder,
                qint64 maxManifestBytes, IUpdateScreen& screen);

    // Fills rows with one update row per published file and answers what the list vouches
    // for; on any failure (told and logged) rows keep what they held and the answer is empty.
    std::optional<TAcceptedList> Read(const QString& trustedKeys, TMemTable& rows);
    // After Read: why it failed, and what the comparison found when it did not.
    TUpdateFailure Failure() const { return FFailure; }
    int ToInstall() const { return FToInstall; }
    const QStringList& RefusedNames() const { return FRefusedNames; }

private:
    QString ManifestLocalPath() const;
    bool RemovePreviousManifest(const QString& path);
    bool CheckServerDirAccessible();
    bool DownloadManifest(const QString& path, qint64& size, TListSignature& signature,
                          bool& viaPlainHttp);
    bool RefuseTooLong(TListSignature& signature);
    bool CheckManifestNotEmpty(qint64 size);
    bool ReadManifest(const QString& path, QStringList& lines);
    bool CheckManifestHeader(const QStringList& lines);
    void CompareWithInstalled(const QStringList& lines, TMemTable& rows);
    // passed, noting failure as the reason when it is false and no step gave another.
    bool Passed(bool passed, TUpdateFailure failure);

    TUpdateSource FSource;
    QString FServerDir;
    QString FStagingFolder;
    qint64 FMaxManifestBytes;
    IUpdateScreen& FScreen;
    TUpdateFailure FFailure = TUpdateFailure::None;
    int FToInstall = 0;
    QStringList FRefusedNames;
};
