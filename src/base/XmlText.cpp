/*
 * Decodes XML character references in plain text. It scans for "&", looks for the next ";" within
 * a bounded distance, and asks CharacterFor whether the body between them names a character. Only
 * the five predefined entities and decimal or hexadecimal numeric references are understood. Any
 * other "&" is copied unchanged, and a text without "&" is returned as it is.
 */
#include "base/XmlText.h"

#include <algorithm>

namespace {

constexpr int LongestReference = 12; // "&#x0010FFFF;"

bool IsValidCodePoint(uint code)
{
    // Zero and the surrogate range are refused, so decoding never yields NUL or half of a pair.
    return code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// The character a reference body (the text between "&" and ";") stands for, or empty.
QString CharacterFor(QStringView body)
{
    static const struct
    {
        QLatin1StringView Name;
        QChar Char;
    } named[] = {{QLatin1StringView("amp"), QLatin1Char('&')},
                 {QLatin1StringView("lt"), QLatin1Char('<')},
                 {QLatin1StringView("gt"), QLatin1Char('>')},
                 {QLatin1StringView("apos"), QLatin1Char('\'')},
                 {QLatin1StringView("quot"), QLatin1Char('"')}};
    for (const auto& entity : named) {
        if (body == entity.Name)
            return QString(entity.Char);
    }
    if (body.size() < 2 || body.at(0) != QLatin1Char('#'))
        return {};
    const bool hex = body.at(1) == QLatin1Char('x') || body.at(1) == QLatin1Char('X');
    const QStringView digits = body.sliced(hex ? 2 : 1);
    const bool wellFormed =
        !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [hex](QChar c) {
            return c.isDigit() || (hex && QStringView(u"abcdefABCDEF").contains(c));
        });
    bool ok = false;
    const uint code = wellFormed ? digits.toUInt(&ok, hex ? 16 : 10) : 0;
    // A number that overflows uint makes toUInt fail, so the reference stays as written.
    if (!ok || !IsValidCodePoint(code))
        return {};
    const char32_t character = code;
    return QString::fromUcs4(&character, 1);
}

} // namespace

QString DecodeXmlCharacterReferences(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            const qsizetype end = text.indexOf(QLatin1Char(';'), i + 1);
            // end > i + 1 rejects "&;", and the length bound keeps a stray "&" from pairing with a
            // distant ";". Example: "&lt;" has end - i = 3.
            if (end > i + 1 && end - i <= LongestReference) {
                const QString character =
                    CharacterFor(QStringView(text).sliced(i + 1, end - i - 1));
                if (!character.isEmpty()) {
                    out += character;
                    // i is moved to the ";", and the loop's ++i then steps past it.
                    i = end;
                    continue;
                }
            }
        }
        out += text.at(i);
    }
    return out;
}
