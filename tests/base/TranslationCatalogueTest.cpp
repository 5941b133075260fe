// The catalogue template follows the sources, the English catalogue covers it, and LANGUAGE
// chooses between English and the program's own Italian.
#include "base/Translate.h"
#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A C++ or PO string literal's text, escapes resolved.
QString Unescape(const QString& literal)
{
    QString text;
    for (qsizetype i = 0; i < literal.size(); ++i) {
        QChar c = literal.at(i);
        if (c == QLatin1Char('\\') && i + 1 < literal.size()) {
            c = literal.at(++i);
            if (c == QLatin1Char('n'))
                c = QLatin1Char('\n');
            else if (c == QLatin1Char('r'))
                c = QLatin1Char('\r');
            else if (c == QLatin1Char('t'))
                c = QLatin1Char('\t');
        }
        text += c;
    }
    return text;
}

// Adjacent literals as the compiler joins them: "a" "b" -> ab.
QString JoinedLiterals(const QString& literals)
{
    // A double-quoted literal whose body may hold escaped characters, with capture 1 as the body.
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QString text;
    for (const QRegularExpressionMatch& match : literal.globalMatch(literals))
        text += Unescape(match.captured(1));
    return text;
}

// Every text given to _() or N_() in the program's sources.
QSet<QString> MarkedSourceTexts()
{
    // The lookbehind stops an identifier that merely ends in _ from matching. N? also accepts N_.
    // Capture 1 holds one or more adjacent literals that run up to the closing parenthesis, so
    // calls with any other argument are not collected.
    static const QRegularExpression marked(
        QStringLiteral(R"re((?<![A-Za-z0-9])N?_\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\))re"));
    QSet<QString> texts;
    // Both folders are walked recursively for .cpp and .h files under the source directory given
    // at build time.
    for (const char* folder : {"/src", "/tools"}) {
        QDirIterator files(QStringLiteral(COVASTRO_SOURCE_DIR) + QLatin1String(folder),
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // A file that fails to open is reported, but the scan goes on with its empty content.
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            const QString source = QString::fromUtf8(file.readAll());
            for (const QRegularExpressionMatch& match : marked.globalMatch(source))
                texts.insert(JoinedLiterals(match.captured(1)));
        }
    }
    return texts;
}

struct TCatalogueEntry
{
    QString Translation;
    bool Fuzzy = false;
};

// The entries of a .po or .pot file by key, the header left out.
QHash<QString, TCatalogueEntry> ReadCatalogue(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // An optional "#, …" flags line directly before msgid, then msgid and msgstr, each made of one
    // or more adjacent literals.
    static const QRegularExpression entry(QStringLiteral(
        R"re((#, [^\n]*\n)?msgid ((?:"(?:[^"\\]|\\.)*"\s*)+)msgstr ((?:"(?:[^"\\]|\\.)*"\s*)+))re"));
    QHash<QString, TCatalogueEntry> entries;
    for (const QRegularExpressionMatch& match :
         entry.globalMatch(QString::fromUtf8(file.readAll()))) {
        const QString key = JoinedLiterals(match.captured(2));
        // The header entry has an empty msgid and is skipped. An entry is fuzzy when its flags
        // line holds "fuzzy".
        if (!key.isEmpty())
            entries.insert(key, {JoinedLiterals(match.captured(3)),
                                 match.captured(1).contains(QLatin1String("fuzzy"))});
    }
    return entries;
}

QHash<QString, TCatalogueEntry> Template()
{
    return ReadCatalogue(QStringLiteral(COVASTRO_POT_FILE));
}

QHash<QString, TCatalogueEntry> EnglishCatalogue()
{
    return ReadCatalogue(QStringLiteral(COVASTRO_SOURCE_DIR "/po/en.po"));
}

std::string Quoted(const QString& text)
{
    return '"' + text.toStdString() + '"';
}

TEST(TranslationCatalogue, EveryMarkedTextOfTheSourcesIsInTheTemplate)
{
    const QSet<QString> texts = MarkedSourceTexts();
    const QHash<QString, TCatalogueEntry> keys = Template();
    // Stops here when fewer than 101 texts were found, so a scan that found nothing fails once
    // rather than once per template key.
    ASSERT_GT(texts.size(), 100);
    for (const QString& text : texts)
        EXPECT_TRUE(keys.contains(text)) << Quoted(text);
    // The reverse check: the template holds no key that the sources no longer mark.
    for (auto key = keys.cbegin(); key != keys.cend(); ++key)
        EXPECT_TRUE(texts.contains(key.key())) << "not in the sources: " << Quoted(key.key());
}

// Texts are joined from pieces, so a translation keeps the blanks at the edges of its key,
// and every "%s" (a placeholder lost or added would blank the whole message).
TEST(TranslationCatalogue, EnglishTranslatesEveryTextOfTheTemplate)
{
    const QHash<QString, TCatalogueEntry> keys = Template();
    const QHash<QString, TCatalogueEntry> english = EnglishCatalogue();
    for (auto key = keys.cbegin(); key != keys.cend(); ++key) {
        const QString& text = key.key();
        SCOPED_TRACE(Quoted(text));
        // ASSERT ends the whole test at the first key missing from the English catalogue, not just
        // this iteration.
        ASSERT_TRUE(english.contains(text));
        const TCatalogueEntry& entry = english.value(text);
        EXPECT_FALSE(entry.Translation.isEmpty());
        EXPECT_FALSE(entry.Fuzzy);
        EXPECT_EQ(entry.Translation.count(QLatin1String("%s")), text.count(QLatin1String("%s")));
        // Keys holding '|' skip the blank-edge check. As the language cases show, the part from
        // the bar on is dropped when the text is not translated.
        if (!text.contains(QLatin1Char('|'))) {
            EXPECT_EQ(entry.Translation.startsWith(QLatin1Char(' ')),
                      text.startsWith(QLatin1Char(' ')));
            EXPECT_EQ(entry.Translation.endsWith(QLatin1Char(' ')),
                      text.endsWith(QLatin1Char(' ')));
        }
    }
    for (auto entry = english.cbegin(); entry != english.cend(); ++entry)
        EXPECT_TRUE(keys.contains(entry.key())) << "stale: " << Quoted(entry.key());
}

// Unset LANGUAGE and "de" both give the Italian source text. "en_GB:it" gives English. An unknown
// key comes back unchanged, and a key with '|' comes back cut at the bar.
TEST(TranslationLanguage, LanguageChoosesTheCatalogue)
{
    struct TCase
    {
        std::optional<QString> Language;
        const char* Key;
        QString Expected;
    };
    const TCase cases[] = {
        {QStringLiteral("en"), "Leggi  F5", QStringLiteral("Read  F5")},
        {QStringLiteral("en"), "b| bytes for GetPrettyFileSize", QStringLiteral("B")},
        {QStringLiteral("en_GB:it"), "Esegui  F7", QStringLiteral("Run  F7")},
        {std::nullopt, "Leggi  F5", QStringLiteral("Leggi  F5")},
        {std::nullopt, "b| bytes for GetPrettyFileSize", QStringLiteral("b")},
        {QStringLiteral("de"), "Esegui  F7", QStringLiteral("Esegui  F7")},
        {QStringLiteral("en"), "not a key", QStringLiteral("not a key")},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Language.value_or(QStringLiteral("(unset)")).toStdString() + " " +
                     test.Key);
        // An empty optional leaves LANGUAGE unset for this case.
        const TScopedLanguage language(test.Language);
        EXPECT_EQ(TranslateText(test.Key), test.Expected);
    }
}

} // namespace
