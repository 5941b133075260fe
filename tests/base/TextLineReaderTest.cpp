/*
 * Checks that TTextLineReader, which reads a device in 256 KiB pieces, gives the same lines as
 * decoding and splitting the whole file, and that it stops at the first line longer than its
 * limit. ReadAll drains a reader over an in-memory buffer and keeps the lines, the too-long flag
 * and the line number the reader was left at.
 */
#include "base/TextLineReader.h"
#include "base/TextCodec.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

struct TReadOut
{
    QStringList Lines;
    bool TooLong = false;
    qsizetype LineNumber = 0;
};

// Next fills line and returns true until the input ends or a line is too long. The flags are read
// only after that loop has ended.
TReadOut ReadAll(const QByteArray& bytes, qsizetype maxLineLength = 1000)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TTextLineReader reader(buffer, maxLineLength);
    TReadOut out;
    QString line;
    while (reader.Next(line))
        out.Lines << line;
    out.TooLong = reader.LineTooLong();
    out.LineNumber = reader.LineNumber();
    return out;
}

// Prepends the FF FE mark to the string's UTF-16 code units exactly as they lie in memory, two
// bytes each.
QByteArray Utf16Le(const QString& text)
{
    return QByteArray("\xFF\xFE", 2) +
           QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

// Whatever the file, the lines are those of reading it whole; pieces are 256 KiB, so the long
// cases put a CR LF, a UTF-8 sequence and a UTF-16 unit across the first boundary.
TEST(TextLineReader, GivesTheLinesOfTheWholeFileReading)
{
    constexpr qsizetype Piece = 256 * 1024;
    // Piece - 1 letters put the CR as the last byte of the first piece and the LF as the first
    // byte of the next.
    const QByteArray across = QByteArray(Piece - 1, 'a') + "\r\nb";
    // 3 mark bytes plus Piece - 4 letters make Piece - 1 bytes, so the C3 A8 of è straddles the
    // boundary.
    const QByteArray utf8Across = "\xEF\xBB\xBF" + QByteArray(Piece - 4, 'a') + "\xC3\xA8\nz";
    // The 2 mark bytes and Piece / 2 - 2 units fill Piece - 2 bytes, so the two bytes of è end
    // exactly at the first boundary and the CR LF starts the second piece.
    const QByteArray utf16Across =
        Utf16Le(QString(Piece / 2 - 2, QLatin1Char('a')) + QStringLiteral(u"è\r\nz"));
    const QByteArray cases[] = {
        "uno\r\ndue\rtre\nquattro",
        "uno\r\n\r\ntre\r\n",
        "\r\n",
        "",
        "caff\xE8\r\n\x80",
        "\xEF\xBB\xBF"
        "caff\xC3\xA8\r\nx",
        Utf16Le(QStringLiteral(u"uno\r\ndue è")),
        "fine\r",
        across,
        utf8Across,
        utf16Across,
    };
    for (const QByteArray& bytes : cases) {
        // A limit of two pieces is longer than any line here, so none of these cases may trip it.
        const TReadOut out = ReadAll(bytes, 2 * Piece);
        EXPECT_EQ(out.Lines, SplitLines(DecodeText(bytes))) << bytes.left(40).toHex().constData();
        EXPECT_FALSE(out.TooLong);
    }
}

// With a limit of 10, an 11-character line stops reading. The lines before it are kept, and
// LineNumber is the 1-based number of the offending line, even when that line spans several pieces
// (600000 bytes). A line of exactly 10 characters is still allowed.
TEST(TextLineReader, StopsAtTheFirstLineLongerThanAllowed)
{
    const struct
    {
        QByteArray Bytes;
        QStringList Before;
        qsizetype LineNumber;
    } cases[] = {
        {"corta\r\n" + QByteArray(11, 'x') + "\r\ndopo", {QStringLiteral("corta")}, 2},
        {"corta\r\n" + QByteArray(600000, 'x'), {QStringLiteral("corta")}, 2},
        {QByteArray(11, 'x'), {}, 1},
    };
    for (const auto& c : cases) {
        const TReadOut out = ReadAll(c.Bytes, 10);
        EXPECT_TRUE(out.TooLong);
        EXPECT_EQ(out.Lines, c.Before);
        EXPECT_EQ(out.LineNumber, c.LineNumber);
    }
    EXPECT_FALSE(ReadAll(QByteArray(10, 'x'), 10).TooLong);
}
