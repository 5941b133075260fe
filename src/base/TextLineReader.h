// Lines of a text file read a piece at a time, with the rules of DecodeText and SplitLines:
// memory stays bounded by the longest line allowed, whatever the size of the file.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;
class QStringDecoder;

class TTextLineReader
{
public:
    // maxLineLength in characters; a longer line ends the reading with LineTooLong().
    TTextLineReader(QIODevice& device, qsizetype maxLineLength);
    ~TTextLineReader();
    TTextLineReader(const TTextLineReader&) = delete;
    TTextLineReader& operator=(const TTextLineReader&) = delete;

    // The next line without its end; false at the end of the text or on an error.
    bool Next(QString& line);

    bool LineTooLong() const { return FLineTooLong; }
    bool ReadFailed() const { return FReadFailed; }
    // Lines given so far, and so the number of the one too long when reading stopped there.
    qsizetype LineNumber() const { return FLineNumber; }

private:
    void Fill();
    QString Decode(const QByteArray& bytes);
    qsizetype LineEndFrom(qsizetype start) const;
    // The pending text up to end as the next line, unless it is too long.
    bool TakeLine(qsizetype end, QString& line);

    QIODevice& FDevice;
    const qsizetype FMaxLineLength;
    std::unique_ptr<QStringDecoder> FDecoder; // none: Windows-1252
    bool FStarted = false;
    bool FAtEnd = false;
    bool FLineTooLong = false;
    bool FReadFailed = false;
    qsizetype FLineNumber = 0;
    QString FPending;
    qsizetype FPendingStart = 0;
};
