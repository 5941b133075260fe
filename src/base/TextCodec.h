// Reading and writing the text files shared with the family's Windows programs: a byte-order
// mark selects UTF-8 or UTF-16, otherwise the bytes are Windows-1252 (their ANSI code page).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

QString DecodeText(const QByteArray& bytes);
QString DecodeAnsi(const QByteArray& bytes);
// Characters the code page lacks become "?", as the Windows conversion does.
QByteArray EncodeAnsi(const QString& text);

// Lines end at CR LF, CR or LF; a line end at the very end does not start another line.
QStringList SplitLines(const QString& text);
