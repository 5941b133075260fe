// The read's checks of a signed list: trusted keys, the signature file, the accepted serial.
#pragma once

#include "net/SignedPublication.h"
#include "update/AcceptedList.h"
#include "update/UpdateSettings.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

class IUpdateScreen;

class TListSignature
{
public:
    // serverDir as configured, with its trailing "/": the accepted serial is kept beside it.
    TListSignature(const TUpdateSource& source, const QString& serverDir, IUpdateScreen& screen);

    // The configured keys (ChiaviPubblicheAggiornamenti); false, told, when one is no key.
    bool LoadTrustedKeys(const QString& configured);
    // With no trusted key, nothing is verified and every check below passes.
    bool Required() const { return !FKeys.isEmpty(); }

    // Fetches the signature file into path and checks its keys, expiry and serial.
    bool DownloadSignature(const QString& path);
    // The size the signature gives the manifest, so its download can stop there; -1: no limit.
    qint64 ManifestSizeLimit() const;
    bool CheckSignedManifest(const QString& path);
    // Every file line is covered by the signature; the serial is recorded.
    bool AcceptSignedList(const QStringList& lines, bool viaPlainHttp);
    TAcceptedList Accepted() const;

    void RefuseList(const QString& reason);

private:
    bool CheckSignatureCoversList(const QStringList& lines);
    QString AcceptedSerialPath() const;
    bool ReadAcceptedSerial(quint64& serial);
    bool RecordAcceptedSerial(quint64 serial);

    TUpdateSource FSource;
    QString FServerDir;
    IUpdateScreen& FScreen;
    QList<QByteArray> FKeys;
    TSignedPublication FPublication;
    QHash<QString, TSignedFile> FFiles; // by decoded name
};
