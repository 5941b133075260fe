/*
 * Turns an rclone listing into file records and compares a source list with a destination list.
 * ParseRCloneListing checks each line's shape, then reads its date and time. ConfrontaElenchiFile
 * indexes the destination by a case-folded, backslash-separated key and looks up each source file,
 * producing add or replace operations that OperationMessages words for the user.
 */
#include "remote/RCloneVerify.h"

#include "base/DateFormat.h"
#include "base/DateText.h"
#include "base/TextCodec.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "remote/RCloneScript.h"

#include <QHash>

namespace {

// A destination copy counts as current unless it is older than the source by more than this.
constexpr TDateTime Tolerance = 3 * OneSecond;

// Positions counted from 0: "yyyy-mm-dd hh:nn:ss;" is 20 characters long.
bool HasListingShape(const QString& line)
{
    // Longer than 20 characters, so the path after ";" is never empty.
    return line.size() > 20 && line.at(4) == QLatin1Char('-') && line.at(7) == QLatin1Char('-') &&
           line.at(13) == QLatin1Char(':') && line.at(16) == QLatin1Char(':') &&
           line.at(19) == QLatin1Char(';');
}

bool ReadTimePart(const QString& line, int at, int& value)
{
    const QString part = line.mid(at, 2);
    value = part.toInt();
    // value is set even on failure; only the digit check decides, so " 5" or "+5" is refused.
    return IsAllDigits(part);
}

bool ReadListingTime(const QString& line, TDateTime& when)
{
    const TDateTime date = DateFromText(line.left(10));
    int hour = 0, minute = 0, second = 0;
    TDateTime time = 0;
    // A date reading as 0 counts as unreadable, as does any time part that is not two digits or
    // that TryEncodeTime turns down.
    if (date == 0 || !ReadTimePart(line, 11, hour) || !ReadTimePart(line, 14, minute) ||
        !ReadTimePart(line, 17, second) || !TryEncodeTime(hour, minute, second, 0, time))
        return false;
    when = date + time;
    return true;
}

QString MatchKey(const QString& path)
{
    QString key = path;
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Example: "Sub/A.TXT" and "sub\a.txt" give the same key.
    return key.toCaseFolded();
}

QHash<QString, qsizetype> IndexByPath(const QList<REC_Info_File>& files)
{
    // Built from the end because insert replaces an earlier value: for ["A.txt", "a.TXT"] the key
    // ends up mapped to index 0.
    QHash<QString, qsizetype> index;
    index.reserve(files.size());
    // The first file of a name wins, as a search from the top would find it.
    for (qsizetype i = files.size() - 1; i >= 0; --i)
        index.insert(MatchKey(files.at(i).nome_rel), i);
    return index;
}

QString OperationMessage(const REC_Operazione_File& operation)
{
    if (operation.operazione == TOperazione_File::tofDaAggiungere)
        return SafeFormat(_("Non e' stato aggiunto il file \"%s\""), {operation.path_rel_orig});
    return SafeFormat(_("Non e' stato sostituto il file \"%s\". Da %s a %s"),
                      {operation.path_rel_orig, DateTimeToStr(operation.dtoModificaOrig),
                       DateTimeToStr(operation.dtoModificaDest)});
}

} // namespace

TInfoFileListing ParseRCloneListing(const QString& text)
{
    TInfoFileListing listing;
    for (const QString& line : SplitLines(text)) {
        if (!HasListingShape(line) || EndsText(line, QStringLiteral("/")))
            continue;
        TDateTime when = 0;
        if (!ReadListingTime(line, when)) {
            listing.Code = SincroListingBadTime;
            listing.Messages << SafeFormat(_("Riga di log con orario non valido: %s"), {line});
            // Files read before the bad line stay in Files alongside the error Code.
            break;
        }
        listing.Files.append({line.mid(20), when});
    }
    return listing;
}

TArr_Operazione_File ConfrontaElenchiFile(const QList<REC_Info_File>& origine,
                                          const QList<REC_Info_File>& destinazione)
{
    const QHash<QString, qsizetype> index = IndexByPath(destinazione);
    TArr_Operazione_File operations;
    for (const REC_Info_File& source : origine) {
        const auto found = index.constFind(MatchKey(source.nome_rel));
        if (found == index.constEnd()) {
            operations.append({TOperazione_File::tofDaAggiungere, source.nome_rel,
                               source.dtoModifica, QString(), 0});
            continue;
        }
        const REC_Info_File& target = destinazione.at(found.value());
        // Example: a source at 10:00:05 and a copy at 10:00:03 are within tolerance; a copy at
        // 10:00:01 is earlier than 10:00:02 and gets a replace. A newer copy never yields an
        // operation.
        if (target.dtoModifica < source.dtoModifica - Tolerance)
            operations.append({TOperazione_File::tofDaSostituire, source.nome_rel,
                               source.dtoModifica, target.nome_rel, target.dtoModifica});
    }
    return operations;
}

QStringList OperationMessages(const TArr_Operazione_File& operations)
{
    QStringList messages;
    for (const REC_Operazione_File& operation : operations)
        messages << OperationMessage(operation);
    return messages;
}
