// The update row: one published file with its state, as the grid and the run see it.
#pragma once

#include <QList>
#include <QString>

#include "base/MemTable.h"
#include "base/Translate.h"

namespace UpdateRow {
inline const QString NomeFile = QStringLiteral("NomeFile");
inline const QString Stato = QStringLiteral("Stato");
inline const QString DataNew = QStringLiteral("DataNew");
inline const QString DataOld = QStringLiteral("DataOld");
inline const QString MD5New = QStringLiteral("MD5New");

inline constexpr int NomeFileSize = 512;
inline constexpr int StatoSize = 30;
inline constexpr int MD5NewSize = 32;
} // namespace UpdateRow

// The states a comparison gives; the run appends StatoFattoSuffix once a file is installed.
namespace UpdateState {
inline const QString Nuovo = QStringLiteral(N_("Nuovo"));
inline const QString Aggiornare = QStringLiteral(N_("Aggiornare"));
inline const QString Ok = QStringLiteral(N_("Ok"));
inline const QString FattoSuffix = QStringLiteral(N_(", fatto"));
} // namespace UpdateState

// How the grid shows a field: the caption is a catalogue key, width 0 = hidden.
struct TUpdateRowColumn
{
    QString Field;
    const char* Caption;
    int DisplayWidth;
};

QList<TFieldDef> UpdateRowFieldDefs();
QList<TUpdateRowColumn> UpdateRowColumns();

// Rows to install start with "N" or "A"; the suffix marks one already installed.
bool IsRowToInstall(const QString& stato);
bool IsRowInstalled(const QString& stato);
// The state as the grid shows it: the stored Italian value stays the sort and test key.
QString StatoDisplayText(const QString& stato);
