/*
 * Implements the system queries on Linux, using the environment, Qt's standard paths, the password
 * database, the resolver, interface lists and statvfs. The program path comes from a mutex-guarded
 * override when one is set, otherwise from Qt or /proc/self/exe. That path feeds GetProgramFolder,
 * which feeds ProgramRelativeFolder and then GetLocalDataFolder. Environment expansion resolves
 * each name first from the real environment and then from the defaults. Some of those defaults
 * call back into GetLoginName, GetMachineName and GetSpecialFolder.
 */
#include "platform/SystemInfo.h"

#include "base/DebugTrace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// The test override of the program path; an empty Path means no override is active.
struct TProgramPathOverride
{
    // Held around every read and write of Path, so the test setter and program queries on other
    // threads never race.
    std::mutex Lock;
    QString Path;
};

// A function-local static, so it is built on first use with thread-safe initialisation, whatever
// the order in which globals start.
TProgramPathOverride& ProgramPathOverride()
{
    static TProgramPathOverride state;
    return state;
}

// Order of sources: the test override, then Qt's own answer, then the kernel's link to the running
// executable when no application object exists yet.
QString ProgramFilePath()
{
    {
        // The lock lives only in this inner block, so it is released before Qt or the file system
        // is asked.
        TProgramPathOverride& state = ProgramPathOverride();
        const std::lock_guard<std::mutex> guard(state.Lock);
        if (!state.Path.isEmpty())
            return state.Path;
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// The exact name is tried first as the fast path; only then is the whole environment scanned for a
// name that differs only in case, and the first such key found wins.
std::optional<QString> EnvironmentValue(const QString& name)
{
    if (qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
        return qEnvironmentVariable(name.toLocal8Bit().constData());
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& key : environment.keys()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return environment.value(key);
    }
    return std::nullopt;
}

// What a Windows session always defines, for the names the macros and rules rely on.
std::optional<QString> DefaultValue(const QString& name)
{
    const auto is = [&name](const char* candidate) {
        return name.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0;
    };
    // Each default is used only when the environment lacks the name, because VariableValue asks
    // EnvironmentValue first.
    if (is("TEMP") || is("TMP"))
        return QDir::tempPath();
    if (is("USERPROFILE"))
        return QDir::homePath();
    if (is("USERNAME"))
        return GetLoginName();
    if (is("COMPUTERNAME"))
        return GetMachineName();
    if (is("ProgramFiles") || is("ProgramW6432"))
        return GetSpecialFolder(TSpecialFolder::ProgramFiles, false);
    return std::nullopt;
}

// An empty name, as in "%%", gives no value, so ExpandEnvironmentText copies "%%" unchanged.
std::optional<QString> VariableValue(const QString& name)
{
    // getenv would read "A=B" as variable A whose value begins with "B=".
    if (name.isEmpty() || name.contains(QLatin1Char('=')) || name.contains(QChar(0)))
        return std::nullopt;
    if (std::optional<QString> value = EnvironmentValue(name))
        return value;
    return DefaultValue(name);
}

// Qt's test mode gets its own state folder, so tests never write into the user's real one.
QString StateHome()
{
    if (QStandardPaths::isTestModeEnabled())
        return QDir::homePath() + QStringLiteral("/.qttest/state");
    // A relative or empty XDG_STATE_HOME is ignored and the home fallback is used instead.
    const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    if (QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.local/state");
}

QString WithTrailingSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// The loop stops at one character, so "/" and "///" both give "/" and the root is never emptied.
QString WithoutTrailingSlash(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// Succeeds when the folder already exists or mkpath makes it with any missing parents.
bool EnsureFolder(const QString& folder)
{
    return QFileInfo(folder).isDir() || QDir().mkpath(folder);
}

// An empty prefix leaves the text alone, so a ProgramW6432 that expands to nothing removes
// nothing.
QString RemovePrefix(const QString& text, const QString& prefix)
{
    if (prefix.isEmpty() || !text.startsWith(prefix))
        return text;
    return text.mid(prefix.size());
}

// The program's place relative to the program files folder, or its whole path without the
// leading "/" when it lives elsewhere. The program files folder is removed only where the path
// begins with it, so a folder that merely contains "/opt/" further in keeps its name; and as
// Linux paths have no drive letter, a ":" in a folder name is kept.
QString ProgramRelativeFolder()
{
    // Example: a program in "/opt/app/bin/" gives "/opt/app/bin"; removing "/opt/" leaves
    // "app/bin". A program in "/usr/local/bin/" keeps its path and loses only its leading "/",
    // giving "usr/local/bin".
    QString relative = WithoutTrailingSlash(GetProgramFolder());
    relative = RemovePrefix(relative, GetSpecialFolder(TSpecialFolder::ProgramFiles, true));
    // This expands to the environment's ProgramW6432 when set, otherwise to "/opt" with no
    // trailing slash. That is how a program lying directly in "/opt" ends up with an empty
    // relative folder.
    QString programW6432 = ExpandEnvironmentText(QStringLiteral("%ProgramW6432%"));
    programW6432.remove(QChar(0));
    relative = RemovePrefix(relative, programW6432.trimmed());
    // At most two leading slashes are removed.
    for (int i = 0; i < 2 && relative.startsWith(QLatin1Char('/')); ++i)
        relative.remove(0, 1);
    return relative;
}

QString HostName()
{
    // The buffer is zeroed and gethostname gets one byte less than its size, so the name is always
    // NUL-terminated even when it is cut short.
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

QString FirstInterfaceIPv4()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    QString found;
    // The loop stops at the first interface that gives an address, in the order getifaddrs lists
    // them.
    for (ifaddrs* entry = list; entry && found.isEmpty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)))
            found = QString::fromLatin1(text);
    }
    freeifaddrs(list);
    return found;
}

// Empty text and the error in message when the name cannot be resolved.
QString HostNameIPv4(QString& message)
{
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    // Only the first IPv4 result of resolving the host name is used.
    const int status = getaddrinfo(HostName().toLocal8Bit().constData(), nullptr, &hints, &result);
    if (status != 0 || !result) {
        message = QString::fromLocal8Bit(gai_strerror(status));
        return {};
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr;
    freeaddrinfo(result);
    return ok ? QString::fromLatin1(text) : QString();
}

} // namespace

QString ExpandEnvironmentText(const QString& text)
{
    // The Windows expansion: an unknown name is copied with both its percent signs and the
    // scan goes on after the closing one.
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        // Example: "a%NOPE%b" with NOPE unset stays "a%NOPE%b". A lone "%" with no closing one is
        // copied along with the rest of the text.
        const qsizetype open = text.indexOf(QLatin1Char('%'), pos);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) {
            out += QStringView(text).mid(pos);
            break;
        }
        out += QStringView(text).mid(pos, open - pos);
        const std::optional<QString> value = VariableValue(text.mid(open + 1, close - open - 1));
        // Unknown names are copied together with both percent signs. Scanning restarts after the
        // closing one, so its "%" is never taken as the opening of a next name.
        out += value ? *value : text.mid(open, close - open + 1);
        pos = close + 1;
    }
    return out;
}

QString GetSpecialFolder(TSpecialFolder id, bool trailing)
{
    QString folder;
    switch (id) {
    case TSpecialFolder::LocalAppData:
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        break;
    case TSpecialFolder::AppData:
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        break;
    case TSpecialFolder::DesktopDirectory:
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    case TSpecialFolder::Personal:
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        break;
    case TSpecialFolder::CommonAppData:
        folder = QStringLiteral("/var/lib");
        break;
    case TSpecialFolder::CommonDocuments:
        folder = StateHome();
        break;
    case TSpecialFolder::ProgramFiles:
        folder = QStringLiteral("/opt");
        break;
    case TSpecialFolder::System:
        folder = QStringLiteral("/usr/bin");
        break;
    }
    // Trailing slashes from Qt or XDG values are removed first, so the trailing flag alone decides
    // whether exactly one "/" ends the result.
    folder = WithoutTrailingSlash(folder);
    return trailing ? WithTrailingSlash(folder) : folder;
}

QString GetLocalDataFolder(TSpecialFolder id, bool trailing, bool create)
{
    const QString special = GetSpecialFolder(id, true);
    if (special.isEmpty())
        return {};
    const QString root = special + QStringLiteral("Palvorex");
    // A failure here is only traced; the isDir test below decides, so a folder made meanwhile by
    // another process still counts.
    if (!EnsureFolder(root))
        DebugTrace(QStringLiteral("Impossibile creare dir: \"") + root + QLatin1Char('"'));
    if (!QFileInfo(root).isDir())
        return {};
    const QString relative = ProgramRelativeFolder();
    const QString folder =
        relative.isEmpty() ? root : root + QLatin1Char('/') + WithoutTrailingSlash(relative);
    // Without create, the path is returned even when the per-program folder does not exist yet.
    if (create && !EnsureFolder(folder))
        return {};
    return trailing ? WithTrailingSlash(folder) : folder;
}

QString GetMachineName()
{
    return HostName();
}

QString GetLoginName()
{
    // sysconf may give -1 when there is no fixed limit; 16384 bytes are used then.
    const long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
    passwd entry = {};
    passwd* found = nullptr;
    // The name is looked up for the effective user id, so a setuid program reports its effective
    // user.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

// When resolution fails or gives no canonical name, the bare host name is used instead.
QString GetDnsDomain()
{
    const QString host = HostName();
    if (host.isEmpty())
        return {};
    QString canonical = host;
    addrinfo hints = {};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.toLocal8Bit().constData(), nullptr, &hints, &result) == 0 && result) {
        if (result->ai_canonname)
            canonical = QString::fromLocal8Bit(result->ai_canonname);
        freeaddrinfo(result);
    }
    // Example: "pc.example.lan" gives "example.lan"; a name with no dot, such as "pc", gives empty
    // text.
    const qsizetype dot = canonical.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : canonical.mid(dot + 1);
}

QString GetIPAddress()
{
    // A live interface address is preferred. Resolving the host name is only the fallback, and
    // only that fallback's failure is traced.
    const QString address = FirstInterfaceIPv4();
    if (!address.isEmpty())
        return address;
    QString message;
    const QString resolved = HostNameIPv4(message);
    if (resolved.isEmpty())
        DebugTrace(QStringLiteral("Errore in GetIPAddress ") + message);
    return resolved;
}

QString GetSystemDrive()
{
    return QStringLiteral("/");
}

// Example: 0x1A2B3C4D gives "1A2B-3C4D"; 0 gives "0000-0000". Each half is printed in upper-case
// hex and padded to four digits.
QString FormatVolumeSerial(quint32 serial)
{
    const auto half = [](quint32 value) {
        return QString::number(value & 0xFFFFu, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    };
    return half(serial >> 16) + QLatin1Char('-') + half(serial);
}

QString GetDiskSerial()
{
    struct statvfs info = {};
    quint32 serial = 0;
    if (statvfs(GetSystemDrive().toLocal8Bit().constData(), &info) == 0)
        serial = static_cast<quint32>(info.f_fsid);
    return FormatVolumeSerial(serial);
}

// The folder is made absolute and ends in "/", ready for file names to be appended.
QString GetProgramFolder()
{
    return WithTrailingSlash(QFileInfo(ProgramFilePath()).absolutePath());
}

QString GetProgramFileName()
{
    return QFileInfo(ProgramFilePath()).fileName();
}

// The override is taken by every later call to GetProgramFolder, GetProgramFileName and
// GetLocalDataFolder.
void SetProgramPathForTesting(const QString& path)
{
    TProgramPathOverride& state = ProgramPathOverride();
    const std::lock_guard<std::mutex> guard(state.Lock);
    state.Path = path;
}
