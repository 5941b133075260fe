// Fetches one file from the update server into a local file.
#pragma once

#include <QString>

#include <functional>

// status: 0 downloaded; -1 nothing attempted or not found; -2 no internet connection;
// -3 missing target folder or failed transfer; -4 the file is missing afterwards.
// message holds the text that goes with the status. A secure address that fails for any
// reason but "404 Not Found" is tried once more over plain HTTP. No partial file is ever
// left behind; only a small page reading "404 Not Found" stays on disk.
void DownloadFile(const QString& url, const QString& targetFile, int& status, QString& message,
                  bool trace);

// What a caller may ask of a download beyond the above, and what it learns about it.
struct TDownloadDetails
{
    // The most bytes the body may have; a longer body fails the download (status -3) as soon
    // as it goes past, and is not asked for again over plain HTTP. Negative: no limit.
    qint64 MaxBytes = -1;
    // Set when the body came through the plain-HTTP retry of a secure address.
    bool ViaPlainHttp = false;
    // Set when a body went past MaxBytes.
    bool TooLong = false;
    // Asked while the transfer runs (the window's close action); true ends it.
    std::function<bool()> StopRequested;
    // The free space the target's disk keeps: a body that would eat into it fails (status -3).
    // Negative: none.
    qint64 FreeSpaceReserve = -1;

    // A body cut on its way (a broken link, a stall, a stop) that came with a validator stays
    // on disk, for a later download to continue, instead of being removed.
    bool KeepCutBody = false;
    // The target already holds this many bytes of the body, which came with the validator
    // ResumeIfRange: only the rest is asked for. Should the target not hold exactly that many,
    // or the server send the whole body, the download starts from zero. MaxBytes bounds the
    // whole body, the bytes held included.
    qint64 ResumeFrom = 0;
    QByteArray ResumeIfRange;
    // Called as a body begins, before its first byte reaches the target: the If-Range
    // validator that identifies it (empty when the answer had none) and whether it continues
    // the bytes held. A later download can continue it only with that validator.
    std::function<void(const QByteArray& ifRange, bool continues)> BodyStarts;

    // Set when the body continued the bytes held.
    bool Continued = false;
    // Set when a cut body was left on disk (KeepCutBody).
    bool CutBodyKept = false;
};

void DownloadFile(const QString& url, const QString& targetFile, int& status, QString& message,
                  bool trace, TDownloadDetails& details);
