// What a command reports at its end: the JSON document of --json, the rows as text lines.
#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "update/UpdateOutcome.h"

#include <QJsonObject>
#include <QStringList>

#include <optional>

class TMemTable;

struct TCommandReport
{
    TCommand Command = TCommand::Check;
    TExitStatus Status = TExitStatus::Ok;
    QString ServerDir;
    std::optional<TReadOutcome> Read; // when the command read the list
    std::optional<TRunOutcome> Run;   // when it started a run
    QString PublicationDate, PublicationNote;
    QStringList Messages, Warnings;
    QString Error; // the reason of a failure, as it was told
};

QJsonObject ReportJson(const TCommandReport& report, const TMemTable& rows);
// One line per row: name, state, published and installed times.
QStringList RowLines(const TMemTable& rows);
