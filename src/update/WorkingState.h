// The working state of the update window: folders, tables, counters and the stop flag.
#pragma once

#include "net/SignedPublication.h"
#include "base/DateTime.h"
#include "base/MemTable.h"

#include <QHash>
#include <QString>

enum TModoEsecuzione
{
    modoTutti,
    modoSingolo
};

struct TWorkingState
{
    QString ServerDir; // ends with "/"; empty until the settings are loaded
    QString LocalDir;
    QString RemoteServerDir;
    QString CartellaAggiornamenti; // the update folder on the server
    QString UpdateServerBaseUrl;
    int contafile = 0;
    int contadll = 0;
    TDateTime tStart = 0;
    TModoEsecuzione modoEsecuzione = modoTutti;
    QString CartellaPalvorexUPDLZ; // staged compressed files
    QString CartellaPalvorexUPD;   // staged decompressed files
    bool FermaTutto = false;
    TMemTable tblElenco;
    TMemTable tblElencoClone;
    // Left by the last read that succeeded: whether its list was signed, and then what each
    // row's file must be, by NomeFile. A run installs nothing that does not match.
    bool SignedList = false;
    QHash<QString, TSignedFile> SignedFiles;
};

// The update server of the configuration (key UrlServerAggiornamenti), or the vendor's own.
QString ConfiguredUpdateServerBaseUrl();
// The publication keys this installation trusts (key ChiaviPubblicheAggiornamenti), as
// written: Base64 keys separated by ";" or ","; blank: publications are not verified.
QString ConfiguredPublicationKeys();

// The two staging folders of one window instance: the random part and the window handle keep
// two instances from sharing them.
struct TStagingFolders
{
    QString Compressed;
    QString Decompressed;
};
TStagingFolders StagingFoldersFor(const QString& instanceSuffix);
QString StagingParentFolder();
