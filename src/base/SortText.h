// Sort texts of the grid: "NomeFile;DataNew DESC", items of a field name and a direction.
#pragma once

#include "base/MemTable.h"

#include <QList>
#include <QString>

// Items are separated by ";" or ","; the first word names the field (items without one are
// skipped), a second word "DESC" in any case makes it descending, anything else ascending.
QList<TSortKey> ParseSortText(const QString& sortText);

// Each item of sortFields (";"-separated, trimmed), followed by " DESC" when it is one of the
// ";"-separated words of descendingFields (compared exactly); items joined by ";".
QString BuildSortText(const QString& sortFields, const QString& descendingFields);

// The keys written back as a sort text, with " DESC" after descending fields.
QString SortTextOf(const QList<TSortKey>& keys);

// The field names, each followed by ";".
QString SortFieldList(const QList<TSortKey>& keys);
