/*
 * Tests the progress display by driving it with a fake clock and reading back what it wrote into a
 * temporary stream. Each fixture owns a temporary file stream, scoped format settings and a
 * millisecond counter Now that the display's clock lambda returns, so RunThreeFiles can move time
 * forward between calls. Written flushes and rewinds the stream before reading, so it gives
 * everything written so far, from the start. The bar layout is also checked directly through the
 * static BarText, without a stream or a clock.
 */
#include "cli/ProgressDisplay.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// What the display wrote, read back from a temporary stream.
QString Written(std::FILE* stream)
{
    // The display's writes may still sit in the stdio buffer, and the position is at the end after
    // them; without the flush and rewind the read would find nothing.
    std::fflush(stream);
    std::rewind(stream);
    QByteArray bytes;
    char buffer[4096];
    // fread returns 0 at the end of the file, which ends the loop.
    while (const size_t read = std::fread(buffer, 1, sizeof buffer, stream))
        bytes.append(buffer, qsizetype(read));
    return QString::fromLocal8Bit(bytes);
}

class ProgressDisplayTest : public testing::Test
{
protected:
    // The stream from tmpfile is closed here, once per test.
    ~ProgressDisplayTest() override { std::fclose(Stream); }

    // The run of three files: 20 MB over four seconds, then the files are reached.
    void RunThreeFiles(TProgressDisplay& display)
    {
        // Worked example: after four seconds at 2,000,000 bytes each, 8 MB of 20 MB are done at 2
        // MB/s, so 12 MB are left and 6 s remain, the figures on the a.dll line.
        display.Bytes(0, 20'000'000);
        for (int second = 1; second <= 4; ++second) {
            Now = second * 1000;
            display.Bytes(second * 2'000'000, 20'000'000);
        }
        display.File(0, 3, QStringLiteral("a.dll"));
        display.File(1, 3, QStringLiteral("b.dll"));
        // At ten seconds all 20 MB are done, still 2 MB/s on average, with 0 s left, the figures
        // on the b.dll line.
        Now = 10'000;
        display.Bytes(20'000'000, 20'000'000);
        display.File(2, 3, QStringLiteral("c.dll"));
        // A zero count and an empty name close the run; in the bar test the output must end with
        // the line being cleared.
        display.File(0, 0, QString());
    }

    TScopedFormatSettings Italian;
    std::FILE* Stream = std::tmpfile();
    qint64 Now = 0;
};

// The expected text holds a line only for a.dll and b.dll, each with the figures at the moment the
// next file was reached; the c.dll call and the closing call add no line.
TEST_F(ProgressDisplayTest, LinesTellTheRunsBytesRateAndTimeLeftWhenTheyMoveOn)
{
    TProgressDisplay display(Stream, false, [this] { return Now; });
    RunThreeFiles(display);
    EXPECT_EQ(
        Written(Stream),
        QString::fromUtf8("a.dll  8,0 MB di 20,0 MB \u00B7 2,0 MB/s \u00B7 6 s rimanenti\n"
                          "b.dll  20,0 MB di 20,0 MB \u00B7 2,0 MB/s \u00B7 0 s rimanenti\n"));
}

TEST_F(ProgressDisplayTest, TheBarEndsWithTheFiguresAndClearsItsLine)
{
    // With the bar on, the output keeps the bar with the file's figures and must end with a
    // carriage return and the erase-to-end-of-line escape.
    TProgressDisplay display(Stream, true, [this] { return Now; });
    RunThreeFiles(display);
    const QString written = Written(Stream);
    EXPECT_TRUE(written.contains(QString::fromUtf8(
        "[#########...............] 1/3 a.dll  8,0 MB di 20,0 MB \u00B7 2,0 MB/s \u00B7 6 s "
        "rimanenti")))
        << written.toStdString();
    EXPECT_TRUE(written.endsWith(QStringLiteral("\r\x1b[K"))) << written.toStdString();
}

TEST(ProgressDisplayBar, FillsWithTheBytesOrElseTheFiles)
{
    const TScopedFormatSettings italian;
    // 500 of 1000 bytes fills 5 of 10 cells; the counter shows index 1 as 2/4.
    EXPECT_EQ(TProgressDisplay::BarText(1, 4, QStringLiteral("b.dll"), {500, 1000, 0, -1}, 10),
              QStringLiteral("[#####.....] 2/4 b.dll  500 B di 1,0 kB"));
    // With no byte total the fill falls back to files: 1 of 4 of 10 cells is 2.5, shown as 2, and
    // only the done bytes are printed.
    EXPECT_EQ(TProgressDisplay::BarText(1, 4, QStringLiteral("b.dll"), {500, 0, 0, -1}, 10),
              QStringLiteral("[##........] 2/4 b.dll  500 B"));
    // Empty figures and index 0 give an empty bar and 1/4, with no byte text.
    EXPECT_EQ(TProgressDisplay::BarText(0, 4, QStringLiteral("a.dll"), {}, 10),
              QStringLiteral("[..........] 1/4 a.dll"));
}

} // namespace
