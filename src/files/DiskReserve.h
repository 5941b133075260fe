// The free space a disk keeps while a file of unknown final size is written to it.
#pragma once

#include <QString>

class TDiskReserve
{
public:
    // reserve in bytes; negative: none, and every check passes.
    TDiskReserve(const QString& path, qint64 reserve);

    // Asked with the file's size so far before each write; the disk is asked again only every
    // few MiB, with that much margin. Empty while there is room, else the reason in words.
    QString Check(qint64 written);

private:
    QString FPath;
    qint64 FReserve;
    qint64 FNextCheck = 0;
};
