/*
 * Drives a label and a progress bar for a run over rows, some of which transfer bytes. ShowRow
 * records the row position and shows both widgets while total is above 0. Otherwise it hides them
 * and resets the rate tracker and the repaint timer. ShowBytes always feeds the tracker but
 * repaints at most once per 250 ms, and only while rows are being shown.
 */
#include "window/RunProgressView.h"

#include <QLabel>
#include <QProgressBar>

namespace {

constexpr qint64 BytesRepaintMilliseconds = 250;
const QString PercentOnly = QStringLiteral("%p%");

} // namespace

TRunProgressView::TRunProgressView(QLabel& label, QProgressBar& bar) : FLabel(label), FBar(bar) {}

void TRunProgressView::ShowRow(int done, int total, const QString& name)
{
    const bool visible = total > 0;
    FLabel.setVisible(visible);
    FBar.setVisible(visible);
    FDone = done;
    FTotal = total;
    FName = name;
    if (!visible) {
        FRate.Restart();
        FBytesPainted.invalidate();
        FBar.setFormat(PercentOnly);
        return;
    }
    Paint();
}

void TRunProgressView::ShowBytes(qint64 received, qint64 total)
{
    FRate.Add(received, total);
    if (FTotal <= 0)
        return;
    // After a reset the timer is invalid, so the first byte update paints at once.
    if (FBytesPainted.isValid() && FBytesPainted.elapsed() < BytesRepaintMilliseconds)
        return;
    FBytesPainted.start();
    Paint();
}

// The label first: whoever watches the bar finds the label already telling the same moment.
void TRunProgressView::Paint()
{
    if (!FRate.Started()) {
        FLabel.setText(FName);
        PaintBar({});
        return;
    }
    const TTransferFigures figures = FRate.Figures();
    FLabel.setText(FName + QStringLiteral(" \u2014 ") + TransferFiguresText(figures));
    PaintBar(figures);
}

// With a known total the bar follows the bytes, and the row count moves into its text.
void TRunProgressView::PaintBar(const TTransferFigures& figures)
{
    if (!figures.TotalKnown()) {
        FBar.setFormat(PercentOnly);
        FBar.setRange(0, FTotal);
        FBar.setValue(FDone);
        return;
    }
    // FDone + 1 names the row in progress. With 2 rows done of 5, the text reads 3/5 followed by
    // the percentage of a 0–1000 range that Permille fills.
    FBar.setFormat(QString::number(FDone + 1) + QLatin1Char('/') + QString::number(FTotal) +
                   QStringLiteral(" \u00B7 ") + PercentOnly);
    FBar.setRange(0, 1000);
    FBar.setValue(figures.Permille());
}
