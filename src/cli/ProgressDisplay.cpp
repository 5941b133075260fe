#include "cli/ProgressDisplay.h"

#include <QByteArray>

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

TProgressDisplay::TProgressDisplay(std::FILE* stream, bool bar) : FStream(stream), FBar(bar) {}

QString TProgressDisplay::ByteText(qint64 bytes)
{
    constexpr double KiB = 1024.0;
    if (bytes < KiB)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < KiB * KiB)
        return QString::number(double(bytes) / KiB, 'f', 1) + QStringLiteral(" KiB");
    return QString::number(double(bytes) / (KiB * KiB), 'f', 1) + QStringLiteral(" MiB");
}

QString TProgressDisplay::BarText(int done, int total, const QString& name, qint64 received,
                                  qint64 size, double bytesPerSecond, int width)
{
    const int filled = total > 0 ? int(qint64(width) * done / total) : 0;
    QString text = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
                   QString(width - filled, QLatin1Char('.')) + QStringLiteral("] ") +
                   QString::number(done + 1) + QLatin1Char('/') + QString::number(total) +
                   QLatin1Char(' ') + ShortName(name) + QStringLiteral("  ") + ByteText(received);
    if (size > 0)
        text += QLatin1Char('/') + ByteText(size);
    if (bytesPerSecond > 0)
        text += QStringLiteral("  ") + ByteText(qint64(bytesPerSecond)) + QStringLiteral("/s");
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
    const qint64 elapsed = FFileClock.isValid() ? FFileClock.elapsed() : 0;
    const double rate = elapsed > 0 ? double(FReceived) * 1000.0 / double(elapsed) : 0.0;
    ClearLine();
    std::fputs(BarText(FDone, FTotal, FName, FReceived, FSize, rate, BarWidth).toLocal8Bit(),
               FStream);
    std::fflush(FStream);
    FDrawn = true;
    FDrawClock.start();
}

void TProgressDisplay::WriteFileLine()
{
    if (FBar || !FDownloading)
        return;
    std::fputs(
        (FName + QStringLiteral("  ") + ByteText(FReceived) + QLatin1Char('\n')).toLocal8Bit(),
        FStream);
    std::fflush(FStream);
}

void TProgressDisplay::File(int done, int total, const QString& name)
{
    WriteFileLine();
    FDownloading = false;
    if (total <= 0) {
        if (FBar)
            ClearLine();
        std::fflush(FStream);
        FTotal = 0;
        return;
    }
    FDone = done;
    FTotal = total;
    FName = name;
    FReceived = 0;
    FSize = 0;
    FFileClock.start();
    if (FBar)
        Draw();
}

void TProgressDisplay::Bytes(qint64 received, qint64 total)
{
    if (FTotal == 0)
        return;
    FReceived = received;
    FSize = total;
    FDownloading = true;
    if (FBar && (!FDrawClock.isValid() || FDrawClock.elapsed() >= RedrawEveryMs))
        Draw();
}
