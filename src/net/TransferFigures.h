// How far a download has come, in the words the faces show: bytes received of the total, the
// rate and the time left.
#pragma once

#include <QString>

struct TTransferFigures
{
    qint64 Received = 0;
    qint64 Total = 0;          // 0 while the size of what is to come is not known
    double BytesPerSecond = 0; // 0 before a rate can be told, and during a stall
    qint64 SecondsLeft = -1;   // -1 when it cannot be told (no total, no rate)

    bool TotalKnown() const { return Total > 0; }
    // Thousandths of the total received; 0 while the total is unknown.
    int Permille() const;
};

// "12,3 MB", with the decimal separator of the locale settings.
QString ByteCountText(qint64 bytes);
// "12,3 MB di 107,0 MB · 8,4 MB/s · 11 s rimanenti", leaving out what is not known.
QString TransferFiguresText(const TTransferFigures& figures);
