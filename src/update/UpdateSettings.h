// Where an installation's updates come from, and the staging folders a run works in.
#pragma once

#include <QString>

// The update server and this installation's folder on it (CartellaAggiornamenti).
struct TUpdateSource
{
    QString BaseUrl;
    QString Folder;
};

// The update server of the configuration (key UrlServerAggiornamenti), or the vendor's own.
QString ConfiguredUpdateServerBaseUrl();
// The publication keys this installation trusts (key ChiaviPubblicheAggiornamenti), as
// written: Base64 keys separated by ";" or ","; blank: publications are not verified.
QString ConfiguredPublicationKeys();

// What the update server may make this program receive and write: the bounds that keep a
// broken or hostile server from filling memory or disks.
struct TUpdateLimits
{
    // DimensioneMassimaElenco: the largest manifest read, in bytes (64 MiB holds about half a
    // million rows). A signed list is bounded by its signature instead.
    qint64 MaxManifestBytes = 64LL * 1024 * 1024;
    // RapportoMassimoDecompressione: how many times its gzip copy a file may grow once past
    // 32 MiB; a signed file is bounded by its exact size instead.
    double MaxExpansionRatio = 200;
    // SpazioLiberoMinimoMB: the free space the staging disk keeps while files are unpacked.
    qint64 FreeSpaceReserve = 64LL * 1024 * 1024;
};

// The limits of the configuration; a key left out, or not a positive number, keeps its
// default (and the trace says so for the latter).
TUpdateLimits ConfiguredUpdateLimits();

// How a run's downloads share the link.
struct TTransferSettings
{
    // ConnessioniDownload: HTTP/1.1 connections to the update server at once. A server that
    // offers HTTP/2 carries every transfer over one connection instead.
    int ConnectionsPerServer = 6;
    // Transfers under way at once (HTTP/2 streams or requests waiting for a connection).
    int TransfersAtOnce = 64;
    // LimiteBandaKBs: kilobytes a second the whole run may receive; 0: no limit.
    qint64 MaxBytesPerSecond = 0;
};

// The transfer settings of the configuration; a key left out, or not a positive number, keeps
// its default (and the trace says so for the latter).
TTransferSettings ConfiguredTransferSettings();
