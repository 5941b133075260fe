// The progress of a run on standard error: a bar with the file and the run's bytes, rate and
// time left on a terminal; elsewhere (a log, a journal) a line per file while bytes come.
#pragma once

#include "net/TransferRate.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

class TProgressDisplay
{
public:
    // bar: draw a bar that rewrites itself (the stream is a terminal); otherwise lines. clock
    // times the rate (the steady clock when empty).
    TProgressDisplay(std::FILE* stream, bool bar, TTransferRate::TMillisecondsClock clock = {});

    // The run is at file done + 1 of total; total 0 ends the display.
    void File(int done, int total, const QString& name);
    // The bytes the run has received, of the total to fetch (0 while unknown).
    void Bytes(qint64 received, qint64 total);

    // The text of the bar, without the line's start; width is the bar's inner width. The bar
    // fills with the bytes when their total is known, with the files otherwise.
    static QString BarText(int done, int total, const QString& name,
                           const TTransferFigures& figures, int width);

private:
    void Draw();
    void ClearLine();
    // Without a bar: the line of the file just finished.
    void WriteFileLine();

    std::FILE* FStream;
    bool FBar;
    int FDone = 0;
    int FTotal = 0;
    QString FName;
    TTransferRate FRate;
    QElapsedTimer FDrawClock; // since the bar was last drawn
    bool FDrawn = false;
    qint64 FLinedBytes = 0; // the run's bytes the last line told
};
