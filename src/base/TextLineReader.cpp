#include "base/TextLineReader.h"

#include "base/TextCodec.h"

#include <QIODevice>
#include <QStringDecoder>

#include <optional>
#include <utility>

namespace {

constexpr qint64 ChunkSize = 256 * 1024;

// The encoding a byte-order mark at the start selects, and the mark's length.
std::pair<std::optional<QStringConverter::Encoding>, int> EncodingOf(const QByteArray& start)
{
    if (start.startsWith("\xEF\xBB\xBF"))
        return {QStringConverter::Utf8, 3};
    if (start.startsWith("\xFF\xFE"))
        return {QStringConverter::Utf16LE, 2};
    if (start.startsWith("\xFE\xFF"))
        return {QStringConverter::Utf16BE, 2};
    return {std::nullopt, 0};
}

bool IsLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

} // namespace

TTextLineReader::TTextLineReader(QIODevice& device, qsizetype maxLineLength)
    : FDevice(device), FMaxLineLength(maxLineLength)
{
}

TTextLineReader::~TTextLineReader() = default;

QString TTextLineReader::Decode(const QByteArray& bytes)
{
    return FDecoder ? (*FDecoder)(bytes) : DecodeAnsi(bytes);
}

// Appends the next piece of the file to what is pending; at the end, or on an error, FAtEnd.
void TTextLineReader::Fill()
{
    QByteArray bytes = FDevice.read(ChunkSize);
    if (bytes.isEmpty()) {
        FReadFailed = !FDevice.atEnd();
        FAtEnd = true;
        return;
    }
    if (!FStarted) {
        // Pieces are far longer than a mark, so the first one always holds it whole.
        FStarted = true;
        const auto [encoding, markLength] = EncodingOf(bytes);
        if (encoding)
            FDecoder = std::make_unique<QStringDecoder>(*encoding);
        bytes.remove(0, markLength);
    }
    FPending.remove(0, FPendingStart);
    FPendingStart = 0;
    FPending += Decode(bytes);
}

qsizetype TTextLineReader::LineEndFrom(qsizetype start) const
{
    for (qsizetype at = start; at < FPending.size(); ++at) {
        if (IsLineEnd(FPending.at(at)))
            return at;
    }
    return -1;
}

bool TTextLineReader::TakeLine(qsizetype end, QString& line)
{
    if (end - FPendingStart > FMaxLineLength) {
        FLineTooLong = true;
        ++FLineNumber;
        return false;
    }
    line = FPending.mid(FPendingStart, end - FPendingStart);
    qsizetype next = end + 1;
    if (end < FPending.size() && FPending.at(end) == QLatin1Char('\r') && next < FPending.size() &&
        FPending.at(next) == QLatin1Char('\n'))
        ++next;
    FPendingStart = next;
    ++FLineNumber;
    return true;
}

bool TTextLineReader::Next(QString& line)
{
    while (!FLineTooLong && !FReadFailed) {
        const qsizetype end = LineEndFrom(FPendingStart);
        if (end < 0) {
            if (FPending.size() - FPendingStart > FMaxLineLength)
                return TakeLine(FPending.size(), line);
            if (!FAtEnd) {
                Fill();
                continue;
            }
            // The last line needs no line end; a line end at the very end starts no line.
            return FPendingStart < FPending.size() && TakeLine(FPending.size(), line);
        }
        // A CR that ends what is pending may be the first half of a CR LF.
        if (end + 1 == FPending.size() && FPending.at(end) == QLatin1Char('\r') && !FAtEnd) {
            Fill();
            continue;
        }
        return TakeLine(end, line);
    }
    return false;
}
