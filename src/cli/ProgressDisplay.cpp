#include "cli/ProgressDisplay.h"

#include <QByteArray>

#include <utility>

namespace {

constexpr int BarWidth = 24;
constexpr qint64 RedrawEveryMs = 100;
constexpr int NameWidth = 32;

QString ShortName(const QString& name)
{
    // The end of a long path tells the file; its start only the folders.
    return name.size() <= NameWidth ? name : QStringLiteral("...") + name.right(NameWidth - 3);
}

} // namespace

TProgressDisplay::TProgressDisplay(std::FILE* stream, bool bar,
                                   TTransferRate::TMillisecondsClock clock)
    : FStream(stream), FBar(bar), FRate(std::move(clock))
{
}

QString TProgressDisplay::BarText(int done, int total, const QString& name,
                                  const TTransferFigures& figures, int width)
{
    const int filled = figures.TotalKnown() ? width * figures.Permille() / 1000
                       : total > 0          ? int(qint64(width) * done / total)
                                            : 0;
    QString text = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
                   QString(width - filled, QLatin1Char('.')) + QStringLiteral("] ") +
                   QString::number(done + 1) + QLatin1Char('/') + QString::number(total) +
                   QLatin1Char(' ') + ShortName(name);
    if (figures.Received > 0 || figures.TotalKnown())
        text += QStringLiteral("  ") + TransferFiguresText(figures);
    return text;
}

void TProgressDisplay::ClearLine()
{
    if (FDrawn)
        std::fputs("\r\x1b[K", FStream);
    FDrawn = false;
}

void TProgressDisplay::Draw()
{
    ClearLine();
    std::fputs(BarText(FDone, FTotal, FName, FRate.Figures(), BarWidth).toLocal8Bit(), FStream);
    std::fflush(FStream);
    FDrawn = true;
    FDrawClock.start();
}

// The files' bytes arrive together, so a line tells the run's figures as a file is done,
// and only when the run has received more since the line before.
void TProgressDisplay::WriteFileLine()
{
    const TTransferFigures figures = FRate.Figures();
    if (FBar || FTotal == 0 || figures.Received <= FLinedBytes)
        return;
    FLinedBytes = figures.Received;
    std::fputs((FName + QStringLiteral("  ") + TransferFiguresText(figures) + QLatin1Char('\n'))
                   .toLocal8Bit(),
               FStream);
    std::fflush(FStream);
}

void TProgressDisplay::File(int done, int total, const QString& name)
{
    WriteFileLine();
    if (total <= 0) {
        if (FBar)
            ClearLine();
        std::fflush(FStream);
        FTotal = 0;
        FRate.Restart();
        FLinedBytes = 0;
        return;
    }
    FDone = done;
    FTotal = total;
    FName = name;
    if (FBar)
        Draw();
}

// Bytes come before the first file is reached: the rate counts them all the same.
void TProgressDisplay::Bytes(qint64 received, qint64 total)
{
    FRate.Add(received, total);
    if (FTotal == 0)
        return;
    if (FBar && (!FDrawClock.isValid() || FDrawClock.elapsed() >= RedrawEveryMs))
        Draw();
}
