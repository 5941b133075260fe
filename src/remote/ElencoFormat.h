// The lines of ElencoFileDisponibili.txt and its bytes, built from data alone.
#pragma once

#include "base/DateTime.h"
#include "remote/RCloneVerify.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringList>

inline constexpr QLatin1String ElencoFileName("ElencoFileDisponibili.txt");

// Backslashes as separators: the file is read by Windows programs.
QString ElencoListPath(const QString& relativePath);
// Relative path with backslashes, a tab, and the time as "yyyy-mm-dd hh:nn:ss" whatever the
// locale.
QString ElencoEntryLine(const QString& relativePath, TDateTime modified);
// author is the program's file name and the machine name; count the lines it describes.
QString ElencoCreatoLine(const QString& author, TDateTime when, qsizetype count);
QString ElencoModificatoLine(const QString& author, TDateTime when, qsizetype count);

// The comment line followed by one entry per file.
QStringList ElencoCompleto(const QList<REC_Info_File>& files, const QString& author,
                           TDateTime when);

enum class TElencoChange
{
    Added,
    Replaced,
    Unchanged
};

struct TElencoUpdate
{
    TElencoChange Change = TElencoChange::Added;
    // Index of the entry found, counted from 0; -1 when there was none.
    qsizetype Position = -1;
    QStringList Lines;
};

// The entry of name (relative path) set to entry: the old line of that name goes, the new one
// is appended and a "; Modificato da" line goes first. Unchanged leaves lines as they were.
TElencoUpdate AggiornaRigaElenco(const QStringList& lines, const QString& name,
                                 const QString& entry, const QString& author, TDateTime when);

// The file's bytes: the ANSI code page, every line ended by CR LF.
QByteArray ElencoFileBytes(const QStringList& lines);
