/*
 * Describes the update list's rows: the in-memory table's field definitions, the grid columns with
 * captions and widths, and two tests on a row's Stato text.
 */
#include "app/UpdateRow.h"

QList<TFieldDef> UpdateRowFieldDefs()
{
    return {{UpdateRow::NomeFile, TFieldKind::Text, UpdateRow::NomeFileSize},
            {UpdateRow::Stato, TFieldKind::Text, UpdateRow::StatoSize},
            {UpdateRow::DataNew, TFieldKind::DateTime, 0},
            {UpdateRow::DataOld, TFieldKind::DateTime, 0},
            {UpdateRow::MD5New, TFieldKind::Text, UpdateRow::MD5NewSize}};
}

QList<TUpdateRowColumn> UpdateRowColumns()
{
    // Display widths are in characters; the date columns use the width of a date-time.
    return {{UpdateRow::NomeFile, "Nome file", 40},
            {UpdateRow::Stato, "Stato", 14},
            {UpdateRow::DataNew, "Aggiornamento", 18},
            {UpdateRow::DataOld, "Esistente", 18},
            {UpdateRow::MD5New, "", 0}};
}

// The letters match StatoBackground's colours; the test is case sensitive, so a Stato starting
// with lower-case "n" is not to install.
bool IsRowToInstall(const QString& stato)
{
    return stato.startsWith(QLatin1Char('N')) || stato.startsWith(QLatin1Char('A'));
}

// A row counts as installed once its Stato ends with FattoSuffix, whatever it starts with.
bool IsRowInstalled(const QString& stato)
{
    return stato.endsWith(UpdateState::FattoSuffix);
}
