/*
 * Builds the text lines of ElencoFileDisponibili.txt and turns them into bytes. ElencoCompleto
 * makes a whole list: a "; Creato da" comment followed by one entry per file. AggiornaRigaElenco
 * takes lines already read, changes one entry and puts a "; Modificato da" comment on top.
 * ElencoFileBytes is the last step for either.
 */
#include "remote/ElencoFormat.h"

#include "base/DateFormat.h"
#include "base/TextCodec.h"
#include "base/TextUtils.h"

namespace {

const QString EntryTimePattern = QStringLiteral("yyyy\"-\"mm\"-\"dd hh\":\"nn\":\"ss");
const QLatin1Char Tab('\t');

// The list file is a data format read by other programs, so its comment is never translated.
QString CommentLine(const char* pattern, const QString& author, TDateTime when, qsizetype count)
{
    return SafeFormat(QLatin1String(pattern),
                      {author, DateTimeToStr(when), QString::number(count)});
}

// Matches name plus a tab without regard to case, so "a.txt" never matches "a.txt.bak". The first
// matching line wins, -1 means none, and name is compared with its separators as given.
qsizetype FindEntry(const QStringList& lines, const QString& name)
{
    const QString prefix = name + Tab;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

} // namespace

QString ElencoListPath(const QString& relativePath)
{
    return QString(relativePath).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString ElencoEntryLine(const QString& relativePath, TDateTime modified)
{
    return ElencoListPath(relativePath) + Tab + FormatDateTime(EntryTimePattern, modified);
}

QString ElencoCreatoLine(const QString& author, TDateTime when, qsizetype count)
{
    return CommentLine("; Creato da %s il %s  n.file=%s", author, when, count);
}

QString ElencoModificatoLine(const QString& author, TDateTime when, qsizetype count)
{
    return CommentLine("; Modificato da %s il %s  n.file=%s", author, when, count);
}

QStringList ElencoCompleto(const QList<REC_Info_File>& files, const QString& author, TDateTime when)
{
    QStringList lines;
    lines.reserve(files.size() + 1);
    lines << ElencoCreatoLine(author, when, files.size());
    for (const REC_Info_File& file : files)
        lines << ElencoEntryLine(file.nome_rel, file.dtoModifica);
    return lines;
}

TElencoUpdate AggiornaRigaElenco(const QStringList& lines, const QString& name,
                                 const QString& entry, const QString& author, TDateTime when)
{
    // Lines starts as a copy, so the caller's list is never changed and Position indexes that
    // original list.
    TElencoUpdate update{TElencoChange::Added, FindEntry(lines, name), lines};
    if (update.Position >= 0 && lines.at(update.Position) == entry) {
        update.Change = TElencoChange::Unchanged;
        return update;
    }
    if (update.Position >= 0) {
        update.Change = TElencoChange::Replaced;
        update.Lines.removeAt(update.Position);
    }
    update.Lines << entry;
    // The count is taken before the comment goes in and includes older comment lines: from
    // [Creato, a, b], replacing b gives [Creato, a, b'], so "n.file=3", then four lines in all.
    update.Lines.prepend(ElencoModificatoLine(author, when, update.Lines.size()));
    return update;
}

QByteArray ElencoFileBytes(const QStringList& lines)
{
    // The joined text gets one more CR LF so the last line is ended too.
    return EncodeAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}
