/*
 * Parses INI text into sections in file order, each with its entries in file order, and answers
 * lookups by a case-insensitive scan where the first match wins. Lines are trimmed first. A line
 * starting with "[" opens a section, and a line with "=" after at least one character adds an
 * entry to the latest section. Any other line is dropped, and so is an entry before any section.
 * File reading decodes the bytes and hands the text to the same parser.
 */
#include "config/IniFile.h"

#include "base/TextCodec.h"

#include <QFile>

namespace {

QString WithoutEnclosingQuotes(const QString& value)
{
    // A single character is never a pair of quotes, so a lone quote stays.
    if (value.size() < 2)
        return value;
    const QChar first = value.front();
    const bool quote = first == QLatin1Char('"') || first == QLatin1Char('\'');
    // Only a matching pair at both ends is removed, once: "'a'" loses its quotes, while a value
    // opening with ' and closing with " keeps them.
    return quote && value.back() == first ? value.mid(1, value.size() - 2) : value;
}

QString SectionName(const QString& line)
{
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    // Without "]" the rest of the line is the name, e.g. "[abc" gives "abc"; text after "]" is
    // ignored.
    return line.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

TIniEntry EntryOf(const QString& line, qsizetype equals)
{
    QString value = WithoutEnclosingQuotes(line.mid(equals + 1).trimmed());
    // Cut after unquoting, so the limit applies to the value as answered.
    value.truncate(TIniFile::MaxValueLength);
    return {line.left(equals).trimmed(), value};
}

} // namespace

TIniFile TIniFile::Parse(const QString& text)
{
    TIniFile result;
    for (const QString& rawLine : SplitLines(text)) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // A repeated section name adds another section, which FindSection never reaches.
            result.FSections.append({SectionName(line), {}});
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // equals > 0 drops lines starting with "=", which have no key.
        if (equals > 0 && !result.FSections.isEmpty())
            result.FSections.last().Entries.append(EntryOf(line, equals));
    }
    return result;
}

TIniFile TIniFile::ParseBytes(const QByteArray& bytes)
{
    return Parse(DecodeText(bytes));
}

const TIniFile::TSection* TIniFile::FindSection(const QString& name) const
{
    for (const TSection& section : FSections) {
        if (section.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &section;
    }
    return nullptr;
}

QList<TIniEntry> TIniFile::SectionEntries(const QString& section) const
{
    const TSection* found = FindSection(section);
    return found ? found->Entries : QList<TIniEntry>();
}

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& defaultValue) const
{
    const TSection* found = FindSection(section);
    if (!found)
        return defaultValue;
    for (const TIniEntry& entry : found->Entries) {
        if (entry.Key.compare(key, Qt::CaseInsensitive) == 0)
            return entry.Value;
    }
    return defaultValue;
}

std::optional<TIniFile> LoadIniFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return TIniFile::ParseBytes(bytes);
}

QString ReadProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue)
{
    const std::optional<TIniFile> ini = LoadIniFile(path);
    return ini ? ini->ReadString(section, key, defaultValue) : defaultValue;
}
