/*
 * Reads the published manifest, either as a file with a line-length limit or as bytes, and splits
 * its header and file lines on tabs. ConfrontaElenco turns each file line after the header into an
 * update row. Before a row is made, the name's character references are decoded and the name is
 * checked so it cannot leave ServerDir. Each row's state comes from comparing the published date
 * and time with the last write time of the installed file: Nuovo when there is no installed file,
 * Ok when it is current, and Aggiornare when it is older.
 */
#include "update/UpdateManifest.h"

#include "base/DateText.h"
#include "base/DebugTrace.h"
#include "base/LooseNumbers.h"
#include "base/MessagePump.h"
#include "base/TextCodec.h"
#include "base/TextLineReader.h"
#include "base/Tokens.h"
#include "base/Translate.h"
#include "base/XmlText.h"
#include "platform/FileTimes.h"
#include "update/UpdateRow.h"

#include <QFile>
#include <QStringBuilder>

#include <cmath>

namespace {

const TCharSet& TabOnly()
{
    // Only a tab separates fields, so spaces stay part of a name.
    static const TCharSet tab = MakeCharSet(QStringLiteral("\t"));
    return tab;
}

QString TrimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Only spaces are trimmed; any other blank stays in the digest.
    while (start < end && text.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

struct TPublishedFile
{
    QString Name;
    TDateTime Published = 0;
    QString MD5;
};

TPublishedFile ParseFileLine(const QString& line)
{
    // A line with fewer fields gives empty strings for the missing ones.
    const QStringList fields = ExtractTokens(line, TabOnly(), 4);
    TPublishedFile file;
    file.Name = DecodeXmlCharacterReferences(fields.value(0));
    // The date and the time of day are added together to make one moment.
    file.Published = DateFromYmdText(fields.value(1)) + TimeFromText(fields.value(2));
    file.MD5 = TrimBlanks(fields.value(3));
    return file;
}

// "Ok" when the installed copy is not older by more than the tolerance, or older by one hour
// give or take the tolerance (a daylight-saving change between writing and reading the time).
QString StateAgainstInstalled(TDateTime published, TDateTime installed, const QString& name)
{
    // A worked example with publication at 10:00:00: an installed time of 09:59:58 is 2 s older,
    // which is within 3 s, so Ok. 09:00:01 is 59:59 older, within 3 s of an hour, so Ok. 08:00 is
    // Aggiornare. A newer installed copy gives a negative difference, so Ok.
    const TDateTime tolerance = 3 * OneSecond;
    const TDateTime difference = published - installed;
    // Written as a negated ">", so a difference that is not a number also counts as Ok.
    if (!(difference > tolerance))
        return UpdateState::Ok;
    if (CompareWithTolerance(tolerance, OneHour, std::fabs(difference)) == 0) {
        DebugTrace(QStringLiteral("> ") + name +
                   QStringLiteral(" questo file ha UNA ORA di differenza, lo escludo dagli "
                                  "aggiornamenti."));
        return UpdateState::Ok;
    }
    return UpdateState::Aggiornare;
}

// Field numbers of the update row, looked up once for a whole comparison.
struct TRowFields
{
    // Indexes are looked up by field name once, not once for every row.
    explicit TRowFields(const TMemTable& table)
        : NomeFile(table.FieldIndex(UpdateRow::NomeFile)),
          Stato(table.FieldIndex(UpdateRow::Stato)), DataNew(table.FieldIndex(UpdateRow::DataNew)),
          DataOld(table.FieldIndex(UpdateRow::DataOld)), MD5New(table.FieldIndex(UpdateRow::MD5New))
    {
    }
    int NomeFile, Stato, DataNew, DataOld, MD5New;
};

// Appends the row of one published file; answers whether it is to be updated.
bool AppendRow(const TPublishedFile& file, const QString& serverDir, const TRowFields& fields,
               TMemTable& table)
{
    table.Append();
    table.SetValueAt(fields.NomeFile, file.Name);
    table.SetValueAt(fields.MD5New, file.MD5);
    // When the published date is not valid, DataNew is left empty.
    if (IsValidDateTime(file.Published))
        table.SetValueAt(fields.DataNew, file.Published);
    const auto installed =
        PlatformFileLastWriteTimeIfExists(InstalledPathFor(serverDir, file.Name));
    QString state = UpdateState::Nuovo;
    if (installed) {
        table.SetValueAt(fields.DataOld, *installed);
        state = StateAgainstInstalled(file.Published, *installed, file.Name);
    }
    table.SetValueAt(fields.Stato, state);
    table.Post();
    // Both Nuovo and Aggiornare count as to be updated.
    return state != UpdateState::Ok;
}

QString TotalsLine(int rows, int toUpdate)
{
    return _("Totale ") + QString::number(rows) + _(" file di cui ") + QString::number(toUpdate) +
           _(" da aggiornare.");
}

bool IsPathSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

bool IsDriveLetterPath(const QString& name)
{
    // Matches names such as "C:x" and "C:\x".
    return name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter();
}

} // namespace

QString ManifestLineName(const QString& line)
{
    return ExtractTokens(line, TabOnly(), 1).value(0);
}

TManifestFile ReadManifestFile(const QString& path)
{
    TManifestFile manifest;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        manifest.ReadError = file.errorString();
        return manifest;
    }
    // The reader stops at a line longer than the limit, so an oversized reply never fills memory.
    TTextLineReader reader(file, MaxManifestLineLength);
    QString line;
    while (reader.Next(line))
        manifest.Lines << line;
    // A line that is too long is reported before a read error, and the lines read before it are
    // kept.
    if (reader.LineTooLong())
        manifest.TooLongLine = reader.LineNumber();
    else if (reader.ReadFailed())
        manifest.ReadError = file.errorString();
    return manifest;
}

QStringList ReadManifestLines(const QByteArray& bytes)
{
    return SplitLines(DecodeText(bytes));
}

TManifestHeader ParseManifestHeader(const QString& line)
{
    return {line.contains(ManifestHeaderMarker), ExtractToken(1, line, TabOnly()),
            ExtractToken(5, line, TabOnly())};
}

bool IsSafeManifestName(const QString& name)
{
    // A leading separator would make the name absolute, and a drive letter would point to another
    // volume.
    if (name.isEmpty() || IsPathSeparator(name.at(0)) || IsDriveLetterPath(name))
        return false;
    qsizetype segmentStart = 0;
    // The loop runs one past the end so the last segment is checked too: "a/../b" fails at the
    // second separator, while "a..b" and "..." pass.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        // Tab, CR and LF are below 32, so a name cannot contain them.
        if (i < name.size() && name.at(i).unicode() < 32)
            return false;
        if (i < name.size() && !IsPathSeparator(name.at(i)))
            continue;
        if (QStringView(name).sliced(segmentStart, i - segmentStart) == u"..")
            return false;
        segmentStart = i + 1;
    }
    return true;
}

QString InstalledPathFor(const QString& serverDir, const QString& manifestName)
{
    // No separator is added, so serverDir must already end with one. Backslashes are turned into
    // "/" in the whole path, serverDir included.
    QString path = serverDir % manifestName;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

TComparisonResult ConfrontaElenco(const QStringList& lines, const QString& serverDir,
                                  TMemTable& tblElenco)
{
    // Field definitions are set only on a table that has none yet.
    if (tblElenco.FieldCount() == 0)
        tblElenco.SetFieldDefs(UpdateRowFieldDefs());
    tblElenco.DisableControls();
    // Rows from an earlier comparison are removed first.
    tblElenco.EmptyTable();
    const TRowFields fields(tblElenco);
    TComparisonResult result;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QString& line = lines.at(n);
        DebugTrace(QString::number(n) % QLatin1String(".  ") % line);
        const TPublishedFile file = ParseFileLine(line);
        // An empty name is dropped without being refused.
        if (!file.Name.isEmpty() && !IsSafeManifestName(file.Name)) {
            DebugTrace(QStringLiteral("*** ConfrontaElenco: nome file rifiutato, porta fuori "
                                      "dalla cartella del programma: ") +
                       file.Name);
            result.RefusedNames << file.Name;
        } else if (!file.Name.isEmpty() && AppendRow(file, serverDir, fields, tblElenco)) {
            ++result.DaAggiornare;
        }
        // Keeps the interface responding, at most once a second, while a long manifest is
        // compared.
        ProcessMessagesThrottled(OneSecond);
    }
    tblElenco.Post();
    tblElenco.EnableControls();
    // Refused and empty names are not counted. For example, 10 file lines with 1 refused, 1 empty
    // and 3 outdated give "Totale 8 file di cui 3 da aggiornare".
    result.TotalsLine = TotalsLine(tblElenco.RecordCount(), result.DaAggiornare);
    return result;
}
