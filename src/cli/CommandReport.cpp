/*
 * Turns a finished command's report and the update rows into output: ReportJson builds the
 * document printed by --json, and RowLines builds tab-separated text lines. Both read the table
 * through RowViews, so the JSON rows and the text lines show the same rows in the same order. The
 * read part of the JSON (publication, rows, count to install, refused names) appears only when the
 * command read the list. Its rows are filled only when that list was accepted, and the installed
 * files appear only when a run started.
 */
#include "cli/CommandReport.h"

#include "base/DateFormat.h"
#include "base/DateText.h"
#include "base/DateTime.h"
#include "base/MemTable.h"
#include "update/UpdateRow.h"

#include <QJsonArray>

namespace {

// One row copied out of the table, so the JSON writer and the text writer share a single read of
// the fields.
struct TRowView
{
    QString Name;
    QString Stato; // as stored: Italian, with the "done" suffix
    TDateTime Published = 0;
    TDateTime Installed = 0;
};

// Returns nothing when any of the four fields is missing from the table's definitions, rather than
// reading a wrong column; otherwise it returns one view per record, in record order.
QList<TRowView> RowViews(const TMemTable& rows)
{
    QList<TRowView> views;
    const int name = rows.FieldIndex(UpdateRow::NomeFile);
    const int state = rows.FieldIndex(UpdateRow::Stato);
    const int published = rows.FieldIndex(UpdateRow::DataNew);
    const int installed = rows.FieldIndex(UpdateRow::DataOld);
    if (name < 0 || state < 0 || published < 0 || installed < 0)
        return views;
    for (int row = 0; row < rows.RecordCount(); ++row) {
        // Times are read as day numbers, so an empty installed field becomes 0, which HasTime then
        // treats as no time.
        views.append({rows.ValueAt(row, name).toString(), rows.ValueAt(row, state).toString(),
                      rows.ValueAt(row, published).toDouble(),
                      rows.ValueAt(row, installed).toDouble()});
    }
    return views;
}

// Local time, as the file times are compared.
QString IsoTime(TDateTime value)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd'T'hh:nn:ss"), value);
}

// A new file has no installed time (the field stays empty, which reads as day 0).
bool HasTime(TDateTime value)
{
    // Any invalid value, and any value up to 1, counts as no time: an empty field read as 0 gives
    // null in the JSON and "-" in the text lines.
    return IsValidDateTime(value) && value > 1;
}

QJsonValue TimeJson(TDateTime value)
{
    return HasTime(value) ? QJsonValue(IsoTime(value)) : QJsonValue();
}

QString TimeText(TDateTime value)
{
    return HasTime(value) ? IsoTime(value) : QStringLiteral("-");
}

// Stable names for scripts; the stored states are Italian catalogue keys.
QString StateKey(const QString& stato)
{
    // Prefix tests, because the stored state may carry the done suffix after its key; anything
    // that is neither new nor to-update reads as ok.
    if (stato.startsWith(UpdateState::Nuovo))
        return QStringLiteral("new");
    if (stato.startsWith(UpdateState::Aggiornare))
        return QStringLiteral("update");
    return QStringLiteral("ok");
}

QJsonArray RowsJson(const TMemTable& rows)
{
    QJsonArray array;
    for (const TRowView& row : RowViews(rows)) {
        // state is the stable key for scripts and stateText the translated display text of the
        // same stored value; published and installed are null when HasTime rejects them.
        array.append(QJsonObject{{QStringLiteral("name"), row.Name},
                                 {QStringLiteral("state"), StateKey(row.Stato)},
                                 {QStringLiteral("done"), IsRowInstalled(row.Stato)},
                                 {QStringLiteral("stateText"), StatoDisplayText(row.Stato)},
                                 {QStringLiteral("published"), TimeJson(row.Published)},
                                 {QStringLiteral("installed"), TimeJson(row.Installed)}});
    }
    return array;
}

void AddRead(QJsonObject& json, const TReadOutcome& read, const TCommandReport& report,
             const TMemTable& rows)
{
    json[QStringLiteral("publication")] =
        QJsonObject{{QStringLiteral("date"), report.PublicationDate},
                    {QStringLiteral("note"), report.PublicationNote}};
    // A list that was not accepted gives an empty rows array, whatever the table still holds.
    json[QStringLiteral("rows")] = read.Accepted ? RowsJson(rows) : QJsonArray();
    json[QStringLiteral("toInstall")] = read.ToInstall;
    json[QStringLiteral("refusedNames")] = QJsonArray::fromStringList(read.RefusedNames);
}

QJsonValue ErrorJson(const TCommandReport& report)
{
    // UpdatesAvailable is a successful end too, so it and Ok give a null error; every other status
    // gives its stable name and the reason as it was told.
    if (report.Status == TExitStatus::Ok || report.Status == TExitStatus::UpdatesAvailable)
        return QJsonValue();
    return QJsonObject{{QStringLiteral("kind"), ExitStatusName(report.Status)},
                       {QStringLiteral("message"), report.Error}};
}

} // namespace

QJsonObject ReportJson(const TCommandReport& report, const TMemTable& rows)
{
    // status is the numeric exit code and result its stable name; a check that finds updates gives
    // status 100 and result "updates-available".
    QJsonObject json{{QStringLiteral("command"), CommandName(report.Command)},
                     {QStringLiteral("status"), int(report.Status)},
                     {QStringLiteral("result"), ExitStatusName(report.Status)},
                     {QStringLiteral("serverDir"), report.ServerDir},
                     {QStringLiteral("messages"), QJsonArray::fromStringList(report.Messages)},
                     {QStringLiteral("warnings"), QJsonArray::fromStringList(report.Warnings)},
                     {QStringLiteral("error"), ErrorJson(report)}};
    // The read and run parts are added only when the command got that far, so otherwise their keys
    // are absent rather than empty.
    if (report.Read)
        AddRead(json, *report.Read, report, rows);
    if (report.Run)
        json[QStringLiteral("installed")] = QJsonArray::fromStringList(report.Run->InstalledFiles);
    return json;
}

QStringList RowLines(const TMemTable& rows)
{
    QStringList lines;
    for (const TRowView& row : RowViews(rows)) {
        // Tab-separated so scripts can split the fields; a new file's line ends in "-" because it
        // has no installed time.
        lines << row.Name + QLatin1Char('\t') + StatoDisplayText(row.Stato) + QLatin1Char('\t') +
                     TimeText(row.Published) + QLatin1Char('\t') + TimeText(row.Installed);
    }
    return lines;
}
