// The progress of a run on standard error: a bar with the file, its bytes and the rate on a
// terminal, one line per file elsewhere (a log, a journal).
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

class TProgressDisplay
{
public:
    // bar: draw a bar that rewrites itself (the stream is a terminal); otherwise lines.
    TProgressDisplay(std::FILE* stream, bool bar);

    // The run is at file done + 1 of total; total 0 ends the display.
    void File(int done, int total, const QString& name);
    // The bytes of the current file's download.
    void Bytes(qint64 received, qint64 total);

    // The text of the bar, without the line's start; width is the bar's inner width.
    static QString BarText(int done, int total, const QString& name, qint64 received, qint64 size,
                           double bytesPerSecond, int width);
    static QString ByteText(qint64 bytes);

private:
    void Draw();
    void ClearLine();
    // Without a bar: the line of the file just finished, when it was downloaded.
    void WriteFileLine();

    std::FILE* FStream;
    bool FBar;
    int FDone = 0;
    int FTotal = 0;
    QString FName;
    qint64 FReceived = 0;
    qint64 FSize = 0;
    QElapsedTimer FFileClock; // since the current file started
    QElapsedTimer FDrawClock; // since the bar was last drawn
    bool FDrawn = false;
    bool FDownloading = false; // bytes came for the current file
};
