/*
 * Expands %...% macros in a path setting in a fixed order. Environment variables go first, through
 * ExpandEnvironmentText, with the result cut at the first NUL and stripped of trailing blanks.
 * Then come the folder, program, parameter and date-time tables. Each table entry pairs a macro
 * name with a function that is called only when the name is found without regard to case. The
 * program and date-time tables run only while a "%" is left, and a text with no "%" at all is
 * returned untouched.
 */
#include "config/PathMacros.h"

#include "base/DateFormat.h"
#include "base/DateTime.h"
#include "base/TextUtils.h"
#include "config/ConfigParameters.h"
#include "platform/SystemInfo.h"

#include <QFileInfo>

#include <array>
#include <functional>

namespace {

using TMacroValue = std::function<QString()>;

// A macro name and the function that produces its replacement; the function is called once per
// replacement step, and only when the name is present.
struct TMacro
{
    const char* Name;
    TMacroValue Value;
};

bool HasPercent(const QString& text)
{
    return text.contains(QLatin1Char('%'));
}

// Values are asked for only when the macro is there, so an absent macro costs nothing.
void ReplaceFirst(QString& text, const TMacro& macro)
{
    // Only the first occurrence is replaced: in "%ProgramData%/a;%ProgramData%/b" the second one
    // stays as written.
    const QLatin1String name(macro.Name);
    const qsizetype at = text.indexOf(name, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.replace(at, name.size(), macro.Value());
}

void ReplaceEvery(QString& text, const TMacro& macro)
{
    const QString name = QLatin1String(macro.Name);
    // The value is computed once and used for every occurrence.
    if (text.contains(name, Qt::CaseInsensitive))
        text = ReplaceTextAll(text, name, macro.Value());
}

QString Folder(TSpecialFolder id)
{
    return GetSpecialFolder(id, false);
}

QString ParentOf(const QString& folder)
{
    // An empty folder stays empty rather than being turned into a parent path.
    if (folder.isEmpty())
        return {};
    const QString parent = QFileInfo(folder).path();
    // Example: "/srv/docs" gives "/srv" and then "/srv/". A parent that already ends in "/", such
    // as the root, does not get a second one.
    return parent.endsWith(QLatin1Char('/')) ? parent : parent + QLatin1Char('/');
}

QString ProgramBaseName()
{
    const QString name = GetProgramFileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // dot > 0 keeps whole a name whose only dot is its first character: "covastro.bin" gives
    // "covastro", while ".covastro" stays ".covastro".
    return dot > 0 ? name.left(dot) : name;
}

// The Windows expansion leaves its result in a NUL-terminated buffer and the caller trims it.
QString AfterEnvironment(const QString& text)
{
    QString expanded = ExpandEnvironmentText(text);
    const qsizetype nul = expanded.indexOf(QChar(0));
    if (nul >= 0)
        expanded.truncate(nul);
    // Trailing characters with code 32 or less, which are spaces and control characters, are
    // dropped as well.
    while (!expanded.isEmpty() && expanded.back().unicode() <= 32)
        expanded.chop(1);
    return expanded;
}

void ApplyFolderRows(QString& text)
{
    // These three are replaced at their first occurrence only; %Public% is the parent of the
    // common documents folder.
    ReplaceFirst(text, {"%ProgramData%", [] { return Folder(TSpecialFolder::CommonAppData); }});
    ReplaceFirst(text,
                 {"%Public%", [] { return ParentOf(Folder(TSpecialFolder::CommonDocuments)); }});
    ReplaceFirst(text, {"%LocalAppData%", [] { return Folder(TSpecialFolder::LocalAppData); }});
    // These five are replaced at every occurrence.
    const std::array<TMacro, 5> every = {{
        {"%APPDATA%", [] { return Folder(TSpecialFolder::AppData); }},
        {"%SYSTEM%", [] { return Folder(TSpecialFolder::System); }},
        {"%IPADDRESS%", [] { return GetIPAddress(); }},
        {"%DESKTOP%", [] { return Folder(TSpecialFolder::DesktopDirectory); }},
        {"%DOCUMENTS%", [] { return Folder(TSpecialFolder::Personal); }},
    }};
    for (const TMacro& macro : every)
        ReplaceEvery(text, macro);
}

// Runs every row over the whole text in table order. Each slashed form is listed before its bare
// form, so it is consumed first and the bare row only sees what is left.
void ApplyProgramRows(QString& text)
{
    // The folder already ends with "/", so "%EXEDIR%/name" must not double it.
    const std::array<TMacro, 7> rows = {{
        {"%EXEPATH%/", [] { return GetProgramFolder(); }},
        {"%EXEPATH%", [] { return GetProgramFolder(); }},
        {"%EXEDIR%/", [] { return GetProgramFolder(); }},
        {"%EXEDIR%", [] { return GetProgramFolder(); }},
        {"%EXENAME%", [] { return GetProgramFileName(); }},
        {"%EXENAME-NOEXT%", [] { return ProgramBaseName(); }},
        {"%HDSERIALNUMBER%", [] { return GetDiskSerial(); }},
    }};
    for (const TMacro& macro : rows)
        ReplaceEvery(text, macro);
}

void ApplyParameterRows(QString& text)
{
    // These rows are tried even when no "%" is left. %DOWNLOADS% is the expanded %USERPROFILE%
    // variable plus "/Downloads", and %DATE% and %TIME% each read the clock separately.
    const std::array<TMacro, 7> rows = {{
        {"%DOWNLOADS%",
         [] {
             return ExpandEnvironmentText(QStringLiteral("%USERPROFILE%")) +
                    QStringLiteral("/Downloads");
         }},
        {"%SERVERDIR%", [] { return GetServerDir(false); }},
        {"%SERVERDIR-UP%", [] { return GetServerDir(true); }},
        {"%LOCALDIR%", [] { return GetLocalDir(QString(), false); }},
        {"%UserDomain%", [] { return GetDnsDomain(); }},
        {"%DATE%", [] { return DateToStr(Now()); }},
        {"%TIME%", [] { return TimeToStr(Now()); }},
    }};
    for (const TMacro& macro : rows)
        ReplaceEvery(text, macro);
}

void ApplyDateTimeRows(QString& text)
{
    // Each macro maps to a FormatDateTime pattern; in the %DATE-ISO% pattern the quoted hyphens
    // are literal text between year, month and day.
    static const std::array<std::pair<const char*, const char*>, 21> rows = {{
        {"%YEAR%", "yyyy"},
        {"%MONTH%", "mm"},
        {"%DAY%", "dd"},
        {"%DATE-ISO%", "yyyy\"-\"mm\"-\"dd"},
        {"%HOURS%", "hh"},
        {"%MINUTES%", "nn"},
        {"%SECONDS%", "ss"},
        {"%dd%", "dd"},
        {"%ddd%", "ddd"},
        {"%dddd%", "dddd"},
        {"%mm%", "mm"},
        {"%mmm%", "mmm"},
        {"%mmmm%", "mmmm"},
        {"%yy%", "yy"},
        {"%yyyy%", "yyyy"},
        {"%hh%", "hh"},
        {"%nn%", "nn"},
        {"%ss%", "ss"},
        {"%zz%", "zz"},
        {"%zzz%", "zzz"},
        {"%yyyymmdd%", "yyyymmdd"},
    }};
    // One reading of the clock serves every row, so "%HOURS%:%MINUTES%" cannot straddle a change
    // of minute.
    const TDateTime now = Now();
    for (const auto& [name, pattern] : rows)
        ReplaceEvery(text, {name, [&] { return FormatDateTime(QLatin1String(pattern), now); }});
}

} // namespace

QString ExpandPathMacros(const QString& text)
{
    if (!HasPercent(text))
        return text;
    QString result = AfterEnvironment(text);
    ApplyFolderRows(result);
    // The program rows are skipped once the earlier steps have consumed every "%".
    if (HasPercent(result))
        ApplyProgramRows(result);
    ApplyParameterRows(result);
    if (HasPercent(result))
        ApplyDateTimeRows(result);
    return result;
}
