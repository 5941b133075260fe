// The 8-bit code page of the family's Windows programs (Windows-1252) and byte-order marks.
#pragma once

#include <QByteArray>
#include <QString>

// Every byte maps to one character; the five bytes Windows-1252 leaves undefined map to the
// control characters of the same code, as the Windows conversion does.
QString DecodeAnsi(const QByteArray& bytes);

// False when a character has no byte in the code page; result then holds "?" for it.
bool TryEncodeAnsi(const QString& text, QByteArray& result);
QByteArray EncodeAnsi(const QString& text);

// Text of a file read whole: UTF-8 or UTF-16 (either order) when a byte-order mark says so,
// otherwise the ANSI code page.
QString DecodeTextFileBytes(const QByteArray& bytes);
