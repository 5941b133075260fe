// The published manifest (elencofile.txt) and its comparison with the installed files.
#pragma once

#include "base/MemTable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

inline const QString ManifestHeaderMarker = QStringLiteral("- Aggiornamenti Palvorex -");
inline const QString ManifestFileName = QStringLiteral("elencofile.txt");
// No valid line comes near: a name of 512 characters, even written as character references,
// its date, time and digest, or the header's note.
inline constexpr qsizetype MaxManifestLineLength = 8192;

// The manifest's bytes as lines: a byte-order mark selects the encoding, else Windows-1252.
QStringList ReadManifestLines(const QByteArray& bytes);

// A downloaded manifest read a piece at a time, so memory follows the lines kept rather than
// whatever the server sent.
struct TManifestFile
{
    QStringList Lines;
    qsizetype TooLongLine = 0; // the number of a line past MaxManifestLineLength, else 0
    QString ReadError;         // why the file could not be read, else empty
};
TManifestFile ReadManifestFile(const QString& path);

// Field 1 of a file line as written, character references not decoded; empty for a line the
// comparison skips.
QString ManifestLineName(const QString& line);

struct TManifestHeader
{
    bool HasMarker = false;
    QString PublicationDate; // field 1, yyyymmdd
    QString Note;            // field 5, verbatim
};

TManifestHeader ParseManifestHeader(const QString& line);

// A name must stay inside ServerDir: no absolute path, no drive letter, no ".." segment and
// no control character. The manifest comes from the network and is trusted with nothing more.
bool IsSafeManifestName(const QString& name);

// ServerDir (ending with "/") + a manifest name, its backslashes turned into "/".
QString InstalledPathFor(const QString& serverDir, const QString& manifestName);

struct TComparisonResult
{
    int DaAggiornare = 0;
    QString TotalsLine;
    // Names that would leave ServerDir; they never become rows.
    QStringList RefusedNames;
};

// Fills tblElenco with one update row per file line (lines[0] is the header and is not read)
// and gives each its state against the copy installed in serverDir.
TComparisonResult ConfrontaElenco(const QStringList& lines, const QString& serverDir,
                                  TMemTable& tblElenco);
