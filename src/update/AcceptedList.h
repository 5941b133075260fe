// What a read of the published list leaves for the runs that follow it.
#pragma once

#include "net/SignedPublication.h"

#include <QHash>
#include <QString>

struct TAcceptedList
{
    // Whether the list was signed, and then what each row's file must be, by NomeFile. A run
    // installs nothing that does not match.
    bool Signed = false;
    QHash<QString, TSignedFile> SignedFiles;
};
