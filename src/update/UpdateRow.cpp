/*
 * Defines the update row's fields, its grid columns, and the tests and display text of its state.
 * The state is stored as its untranslated Italian value and is translated only when shown.
 */
#include "update/UpdateRow.h"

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
    return {{UpdateRow::NomeFile, N_("Nome file"), 40},
            {UpdateRow::Stato, N_("Stato"), 14},
            {UpdateRow::DataNew, N_("Aggiornamento"), 18},
            {UpdateRow::DataOld, N_("Esistente"), 18},
            {UpdateRow::MD5New, "", 0}};
}

bool IsRowToInstall(const QString& stato)
{
    // "Nuovo" and "Aggiornare" pass and "Ok" does not. A row marked done still begins with its
    // letter, so this test alone does not separate installed rows.
    return stato.startsWith(QLatin1Char('N')) || stato.startsWith(QLatin1Char('A'));
}

bool IsRowInstalled(const QString& stato)
{
    return stato.endsWith(UpdateState::FattoSuffix);
}

QString StatoDisplayText(const QString& stato)
{
    if (!IsRowInstalled(stato))
        return TranslateText(stato.toUtf8().constData());
    // For example, "Aggiornare, fatto" is shown as the translation of "Aggiornare" followed by the
    // translated suffix.
    const QString state = stato.chopped(UpdateState::FattoSuffix.size());
    return TranslateText(state.toUtf8().constData()) + _(", fatto");
}
