// The run's progress under the log: the row the run is on, and during the fetch the bytes
// received of the total, the rate and the time left.
#pragma once

#include "net/TransferRate.h"

#include <QElapsedTimer>
#include <QString>

class QLabel;
class QProgressBar;

class TRunProgressView
{
public:
    TRunProgressView(QLabel& label, QProgressBar& bar);

    // Row done + 1 of total; total 0 hides the progress and forgets the bytes.
    void ShowRow(int done, int total, const QString& name);
    // From the download progress hook: drawn a few times a second at most, and only while a
    // run shows its rows.
    void ShowBytes(qint64 received, qint64 total);

private:
    void Paint();
    void PaintBar(const TTransferFigures& figures);

    QLabel& FLabel;
    QProgressBar& FBar;
    int FDone = 0;
    int FTotal = 0;
    QString FName;
    TTransferRate FRate;
    QElapsedTimer FBytesPainted;
};
