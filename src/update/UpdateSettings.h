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
