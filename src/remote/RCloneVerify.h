// Comparing the two sides of a transfer: listings of files with their times, and the
// operations still missing at the destination.
#pragma once

#include "base/DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

struct REC_Info_File
{
    QString nome_rel;
    TDateTime dtoModifica = 0;
};

enum class TOperazione_File
{
    tofDaAggiungere,
    tofDaSostituire
};

struct REC_Operazione_File
{
    TOperazione_File operazione = TOperazione_File::tofDaAggiungere;
    QString path_rel_orig;
    TDateTime dtoModificaOrig = 0;
    QString path_rel_dest;
    TDateTime dtoModificaDest = 0;
};

using TArr_Operazione_File = QList<REC_Operazione_File>;

// A listing, or the result code and message that say why there is none.
struct TInfoFileListing
{
    int Code = 0;
    QStringList Messages;
    QList<REC_Info_File> Files;
};

// The output of "rclone lsf --format tp --recursive": "yyyy-mm-dd hh:nn:ss;path" lines.
// Folders (paths ending in "/") and lines of any other shape are skipped; a line whose date
// or time does not read stops the reading with SincroListingBadTime.
TInfoFileListing ParseRCloneListing(const QString& text);

// Source files missing at the destination, or more than 3 seconds newer than its copy; paths
// are matched with "/" and "\" alike and without regard to case.
TArr_Operazione_File ConfrontaElenchiFile(const QList<REC_Info_File>& origine,
                                          const QList<REC_Info_File>& destinazione);

// One user-readable message per operation.
QStringList OperationMessages(const TArr_Operazione_File& operations);
