// A Windows INI text read with the profile-string rules.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct TIniEntry
{
    QString Key;
    QString Value;
};

// Sections and keys match without regard to case; a value is what follows the first "=",
// without surrounding blanks and one pair of enclosing quotes, cut to MaxValueLength.
// With a section or key written twice, the first one counts.
class TIniFile
{
public:
    static constexpr qsizetype MaxValueLength = 2047;

    static TIniFile Parse(const QString& text);
    // Honours a byte-order mark, otherwise reads the ANSI code page.
    static TIniFile ParseBytes(const QByteArray& bytes);

    // Every key-and-value line of the section, in file order.
    QList<TIniEntry> SectionEntries(const QString& section) const;
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;

private:
    struct TSection
    {
        QString Name;
        QList<TIniEntry> Entries;
    };

    const TSection* FindSection(const QString& name) const;

    QList<TSection> FSections;
};

// The parsed file; nothing when it cannot be read.
std::optional<TIniFile> LoadIniFile(const QString& path);
// One value of a file, as the profile-string service answers it: the default when the file,
// section or key is missing or the file cannot be read.
QString ReadProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue = QString());
