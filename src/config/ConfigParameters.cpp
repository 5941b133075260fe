/*
 * Resolves the ServerDir and LocalDir folders and plain parameters of KvrConfigurazione.ini,
 * caching each answer for the process in one mutex-guarded map. A folder comes from the
 * configuration file, where a holding KVRLauncher_If_ rule overrides the KVRLauncher_ key, or else
 * from a set line in Kvr_Launcher.bat. It then gets %PROGRAMFILES% resolved, its macros expanded
 * and a trailing slash. The configuration folder may itself be redirected by
 * RedirectKvrConfigurazione.ini. A thread-local stack of lookups under way catches a value whose
 * macros lead back to the parameter being resolved, and GetServerDir then maps a share path to its
 * current mount.
 */
#include "config/ConfigParameters.h"

#include "base/DebugTrace.h"
#include "base/TextCodec.h"
#include "base/TextUtils.h"
#include "config/IniFile.h"
#include "config/PathMacros.h"
#include "platform/ShareMounts.h"
#include "platform/SystemInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <mutex>
#include <optional>
#include <vector>

namespace {

// Keys of both kinds share the map: folder requests end with "S" or "N" for the parent flag, plain
// parameters start with "param:".
struct TParameterCache
{
    std::mutex Lock;
    QMap<QString, QString> Values;
};

// A function-local static, built on first use and kept until the process ends.
TParameterCache& Cache()
{
    static TParameterCache cache;
    return cache;
}

std::optional<QString> CachedValue(const QString& key)
{
    TParameterCache& cache = Cache();
    const std::lock_guard<std::mutex> guard(cache.Lock);
    const auto found = cache.Values.constFind(key);
    if (found == cache.Values.cend())
        return std::nullopt;
    return *found;
}

void StoreValue(const QString& key, const QString& value)
{
    TParameterCache& cache = Cache();
    const std::lock_guard<std::mutex> guard(cache.Lock);
    cache.Values.insert(key, value);
}

// The folder lookups under way on this thread. A value may name %SERVERDIR% or %LOCALDIR%,
// whose lookup may in turn name the first: the second visit of the same parameter and base
// folder marks every lookup since the first visit as cut off.
struct TLookupFrame
{
    QString Identity;
    bool CutOff = false;
};

// Each thread has its own stack, so lookups on different threads never cut each other off; scopes
// push and pop in call order, so the stack follows the recursion.
thread_local std::vector<TLookupFrame> LookupStack;

bool CutOffIfResolving(const QString& identity)
{
    // The search starts from the oldest frame, and every frame from the match to the top gets
    // CutOff. E.g. stack [ServerDir A, LocalDir A] and a new ServerDir A marks both, so neither
    // keeps the value built on the loop.
    for (size_t i = 0; i < LookupStack.size(); ++i) {
        if (LookupStack[i].Identity != identity)
            continue;
        for (size_t j = i; j < LookupStack.size(); ++j)
            LookupStack[j].CutOff = true;
        return true;
    }
    return false;
}

class TLookupScope
{
public:
    explicit TLookupScope(const QString& identity) { LookupStack.push_back({identity, false}); }
    ~TLookupScope() { LookupStack.pop_back(); }
    TLookupScope(const TLookupScope&) = delete;
    TLookupScope& operator=(const TLookupScope&) = delete;
    // Reads the top frame, which belongs to this scope while it is the innermost one alive.
    bool CutOff() const { return LookupStack.back().CutOff; }
};

QString WithTrailingSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool FolderExists(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

// Empty text and the reason in error when the file cannot be read.
QStringList ReadTextLines(const QString& path, QString* error = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    // A read error after a successful open also fails, so partial text is never split into lines.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return SplitLines(DecodeText(bytes));
}

std::optional<TIniFile> ReadConfigurationFile(const QString& baseFolder)
{
    const QString path = GetConfigurationFolder(baseFolder) + ConfigurationFileName;
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return LoadIniFile(path);
}

std::optional<QString> FirstRedirectLine(const QStringList& lines)
{
    for (const QString& line : lines) {
        // Empty lines and lines starting with ";" are skipped; the first other line is the
        // redirect.
        if (!line.isEmpty() && !line.startsWith(QLatin1Char(';')))
            return line;
    }
    return std::nullopt;
}

QString RedirectedFolder(const QString& base)
{
    const QString path = base + QStringLiteral("RedirectKvrConfigurazione.ini");
    // A redirect file that cannot be opened falls back to the base silently, while an error
    // reading it after opening is traced.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return base;
    probe.close();
    QString error;
    const QStringList lines = ReadTextLines(path, &error);
    if (!error.isEmpty()) {
        DebugTrace(error);
        return base;
    }
    const std::optional<QString> line = FirstRedirectLine(lines);
    if (!line)
        return base;
    // Blanks and control characters are removed before macro expansion; a folder that does not
    // exist is traced and the base stays in use.
    const QString folder = ExpandPathMacros(RemoveControlChars(line->trimmed()));
    if (FolderExists(folder))
        return folder;
    DebugTrace(QStringLiteral("*** non esiste cartella \"") + folder + QLatin1Char('"'));
    return base;
}

// A "*" ending either side turns that side into a prefix of the other.
void ApplyPrefixPatterns(QString& left, QString& right)
{
    // The cut happens at the first star, so "A*B*" becomes "A". E.g. left "SRV*" and right
    // "SRV01": left becomes "SRV" and right is cut to "SRV", so they match.
    const QLatin1Char star('*');
    if (left.endsWith(star)) {
        left.truncate(left.indexOf(star));
        right.truncate(left.size());
    }
    if (right.endsWith(star)) {
        right.truncate(right.indexOf(star));
        left.truncate(right.size());
    }
}

bool ConditionHolds(const QString& condition)
{
    // A condition without "=" or with an empty side never holds; otherwise LocaleCompareText
    // decides after the prefix patterns.
    const qsizetype equals = condition.indexOf(QLatin1Char('='));
    if (equals < 0)
        return false;
    QString left = condition.left(equals);
    QString right = condition.mid(equals + 1);
    if (left.isEmpty() || right.isEmpty())
        return false;
    ApplyPrefixPatterns(left, right);
    return LocaleCompareText(left, right) == 0;
}

// "IF left=right THEN name=folder": the folder when the rule is about name and holds.
std::optional<QString> RuleValue(const QString& name, const QString& rule)
{
    // Searched without regard to case, so the parameter name in a rule may be written in any case.
    const QString marker = QStringLiteral(" THEN ") + name + QLatin1Char('=');
    const qsizetype at = rule.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    // mid(2) drops the two characters before the condition without checking them. E.g. "IF ABC=AB*
    // THEN ServerDir=D:/x" gives condition "ABC=AB*", which holds, and answers "D:/x".
    const QString condition = ExpandPathMacros(rule.left(at).mid(2).trimmed());
    if (!ConditionHolds(condition))
        return std::nullopt;
    return rule.mid(at + marker.size());
}

QString CandidateFromConfiguration(const QString& name, const QString& baseFolder)
{
    const std::optional<TIniFile> ini = ReadConfigurationFile(baseFolder);
    if (!ini)
        return {};
    const QList<TIniEntry> entries = ini->SectionEntries(ConfigurationSection);
    QString candidate =
        ini->ReadString(ConfigurationSection, QStringLiteral("KVRLauncher_") + name);
    // Rules are read in file order after the plain key, and each one that holds replaces the
    // candidate, so the last holding rule wins.
    for (const TIniEntry& entry : entries) {
        if (!StartsText(entry.Key, QStringLiteral("KVRLauncher_If_")))
            continue;
        if (const std::optional<QString> value = RuleValue(name, entry.Value)) {
            candidate = *value;
            DebugTrace(QStringLiteral("Get") + name +
                       QStringLiteral(" , considera valida la riga: ") + entry.Value);
        }
    }
    return candidate;
}

// The batch file is looked for in the base folder itself; an empty base means the root.
QString CandidateFromLauncherBatch(const QString& name, const QString& baseFolder)
{
    const QString path = WithTrailingSlash(baseFolder) + QStringLiteral("Kvr_Launcher.bat");
    if (!QFileInfo(path).isFile())
        return {};
    const QString prefix = QStringLiteral("set ") + name + QLatin1Char('=');
    for (const QString& line : ReadTextLines(path)) {
        // The first line starting with "set name=", as StartsText compares, wins; its value is
        // trimmed.
        if (StartsText(line, prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

// A 32-bit program sees the 64-bit program folder under another name.
QString WithProgramFilesResolved(const QString& candidate)
{
    const QString programFiles = QStringLiteral("%PROGRAMFILES%");
    if (!candidate.toUpper().contains(programFiles))
        return candidate;
    // Expanded as written first; if that folder is missing, %ProgramW6432% is tried. If neither
    // exists, the unexpanded candidate goes on to ExpandedFolder.
    const QString expanded = ExpandPathMacros(candidate);
    if (FolderExists(expanded))
        return expanded;
    const QString alternative =
        ReplaceTextAll(candidate, programFiles, QStringLiteral("%ProgramW6432%"));
    const QString expandedAlternative = ExpandPathMacros(alternative);
    return FolderExists(expandedAlternative) ? expandedAlternative : candidate;
}

// A value that expands to nothing answers nothing rather than the root folder.
QString ExpandedFolder(const QString& candidate)
{
    if (candidate.isEmpty())
        return {};
    QString expanded = ExpandPathMacros(candidate);
    // A share written the Windows way gets the delimiter every other path here has.
    if (LooksLikeSharePath(expanded))
        expanded.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return expanded.trimmed().isEmpty() ? QString() : WithTrailingSlash(expanded);
}

// Once per change: the folder of a share can come and go while the program runs.
void TraceShareResolution(const QString& configured, const TShareResolution& resolution)
{
    static std::mutex guard;
    static QMap<QString, QString> lastTraced; // per configured folder: ServerDir and its parent
    // A folder that resolves to itself is never traced.
    if (resolution.LocalPath == configured)
        return;
    const QString line = resolution.LocalPath.isEmpty()
                             ? QStringLiteral("ServerDir \"") + configured +
                                   QStringLiteral("\": ") + resolution.Problem
                             : QStringLiteral("ServerDir \"") + configured +
                                   QStringLiteral("\" è la cartella locale \"") +
                                   resolution.LocalPath + QLatin1Char('"');
    const std::lock_guard lock(guard);
    // The last line is kept per configured folder, and only a different line is traced.
    QString& last = lastTraced[configured];
    if (line == last)
        return;
    last = line;
    DebugTrace(line);
}

QString ParentFolder(const QString& folder)
{
    // Counts slashes from the end, and the second one ends the parent, e.g. "//srv/share/prog/"
    // gives "//srv/share/". With fewer than two slashes the folder comes back unchanged.
    int slashes = 0;
    for (qsizetype i = folder.size() - 1; i >= 0; --i) {
        if (folder.at(i) == QLatin1Char('/') && ++slashes == 2)
            return folder.left(i + 1);
    }
    return folder;
}

QString ResolveLauncherFolder(const QString& name, const QString& baseFolder)
{
    // The batch file is read only when the configuration gives empty text, including when the file
    // is missing.
    QString candidate = CandidateFromConfiguration(name, baseFolder);
    if (candidate.isEmpty())
        candidate = CandidateFromLauncherBatch(name, baseFolder);
    return ExpandedFolder(WithProgramFilesResolved(candidate));
}

QString LookupLauncherFolder(const QString& name, const QString& baseFolder)
{
    // The name is lower-cased but the base folder is kept as given, so the same folder written
    // differently counts as another lookup.
    const QString identity = name.toLower() + QLatin1Char(' ') + baseFolder;
    if (CutOffIfResolving(identity)) {
        DebugTrace(QStringLiteral("*** Get") + name +
                   QStringLiteral(", riferimento circolare: il valore rimanda a se stesso"));
        // A repeated lookup answers empty at once, and GetLauncherFolder caches that empty answer
        // under its own key.
        return {};
    }
    const TLookupScope scope(identity);
    const QString folder = ResolveLauncherFolder(name, baseFolder);
    // A lookup marked while it ran discards its folder too, so every level of the loop answers
    // empty.
    if (!scope.CutOff())
        return folder;
    DebugTrace(QStringLiteral("*** Get") + name +
               QStringLiteral(", valore scartato per riferimento circolare: \"") + folder +
               QLatin1Char('"'));
    return {};
}

} // namespace

QString GetConfigurationFolder(const QString& baseFolder)
{
    // The redirect is followed one step only: a redirect file in the folder it names is not read.
    const QString base = baseFolder.isEmpty() ? GetProgramFolder() : WithTrailingSlash(baseFolder);
    return WithTrailingSlash(RedirectedFolder(base));
}

QString GetLauncherFolder(const QString& name, const QString& baseFolder, bool parent)
{
    // The key keeps the name's case and the parent flag, so "ServerDir" and "serverdir" are cached
    // separately, while the cycle check treats them alike.
    const QString key = name + QLatin1Char(' ') + baseFolder + QLatin1Char(' ') +
                        (parent ? QLatin1Char('S') : QLatin1Char('N'));
    // A cached empty answer is returned as well, so a folder that appears later is seen only after
    // a cache reset.
    if (const std::optional<QString> cached = CachedValue(key))
        return *cached;
    QString folder = LookupLauncherFolder(name, baseFolder);
    // The parent is taken after the lookup, so the cycle check and the cache of the lookup ignore
    // the flag.
    if (parent && !folder.isEmpty())
        folder = ParentFolder(folder);
    StoreValue(key, folder);
    DebugTrace(QStringLiteral("Get") + name + QStringLiteral(", Result \"") + folder +
               QLatin1Char('"'));
    return folder;
}

QString GetConfiguredServerDir(bool parent)
{
    return GetLauncherFolder(QStringLiteral("ServerDir"), GetProgramFolder(), parent);
}

QString GetServerDir(bool parent)
{
    const QString configured = GetConfiguredServerDir(parent);
    // The share is resolved on every call without caching, since its mount can change; only the
    // configured text comes from the cache.
    const TShareResolution resolution = ResolveSharePath(configured);
    TraceShareResolution(configured, resolution);
    return resolution.LocalPath;
}

QString ServerDirProblem()
{
    // Resolves afresh without tracing, always from the folder itself rather than its parent.
    return ResolveSharePath(GetConfiguredServerDir(false)).Problem;
}

QString GetLocalDir(const QString& baseFolder, bool parent)
{
    return GetLauncherFolder(QStringLiteral("LocalDir"), baseFolder, parent);
}

QString GetParameterConfiguration(const QString& name, const QString& baseFolder)
{
    const QString key = QStringLiteral("param:") + name + QLatin1Char(' ') + baseFolder;
    if (const std::optional<QString> cached = CachedValue(key))
        return *cached;
    const std::optional<TIniFile> ini = ReadConfigurationFile(baseFolder);
    // A missing file or key gives empty text, cached like any other answer.
    const QString value = ini ? ini->ReadString(ConfigurationSection, name) : QString();
    StoreValue(key, value);
    DebugTrace(QStringLiteral("GetParameterConfiguration ") + name + QStringLiteral("=\"") + value +
               QLatin1Char('"'));
    return value;
}

void ResetParameterCacheForTesting()
{
    TParameterCache& cache = Cache();
    const std::lock_guard<std::mutex> guard(cache.Lock);
    cache.Values.clear();
}

QMap<QString, QString> ParameterCacheForTesting()
{
    TParameterCache& cache = Cache();
    const std::lock_guard<std::mutex> guard(cache.Lock);
    return cache.Values;
}
