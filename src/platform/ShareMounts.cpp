/*
 * Maps a Windows share path to a local folder. ParseSharePath takes it apart into server, port,
 * share and rest; KernelMountPath then scans /proc/self/mountinfo lines for a cifs or smb3 mount
 * of that share, and GvfsNameMounts matches entries of the GVFS folder by their encoded names.
 * ResolveSharePath tries the kernel mounts first, then GVFS, and otherwise gives a translated
 * explanation. Server and share names compare without regard to case, and a missing port counts as
 * 445.
 */
#include "platform/ShareMounts.h"

#include "base/TextUtils.h"
#include "base/Translate.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

constexpr int DefaultSmbPort = 445;

QString WithSlashes(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int EffectivePort(int port)
{
    // 0 and 445 compare equal, so "//srv/prog" matches a mount with "port=445".
    return port == 0 ? DefaultSmbPort : port;
}

// mountinfo writes a blank, tab, newline and backslash as "\040", "\011", "\012", "\134".
QByteArray UnescapeOctal(const QByteArray& field)
{
    QByteArray text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QByteArray digits = field.mid(i + 1, 3);
        // Only a backslash followed by exactly three octal digits is decoded: "a\040b" gives "a
        // b", while "\9" is copied as it stands.
        bool octal = field[i] == '\\' && digits.size() == 3;
        for (const char digit : digits)
            octal = octal && digit >= '0' && digit <= '7';
        if (!octal) {
            text += field[i];
            continue;
        }
        text += char(digits.toInt(nullptr, 8));
        i += 3;
    }
    return text;
}

struct TKernelMount
{
    QString MountPoint;
    QString Source;
    int Port = 0;
};

int PortOption(const QByteArray& options)
{
    for (const QByteArray& option : options.split(','))
        if (option.startsWith("port="))
            return option.mid(5).toInt();
    return 0;
}

std::optional<TKernelMount> CifsMountOf(const QByteArray& line)
{
    // A mountinfo line is mount ID, parent ID, device, root, mount point, optional fields, then
    // "-", file system type, source and super options; splitting on blanks works because blanks
    // inside fields are escaped.
    const QList<QByteArray> fields = line.split(' ');
    const qsizetype separator = fields.indexOf(QByteArray("-"));
    // At least five fields must precede the separator, and the source must follow the type.
    if (separator < 5 || separator + 2 >= fields.size())
        return std::nullopt;
    const QByteArray type = fields[separator + 1];
    if (type != "cifs" && type != "smb3")
        return std::nullopt;
    // A line without super options gives empty options and hence port 0.
    const QByteArray options = separator + 3 < fields.size() ? fields[separator + 3] : QByteArray();
    return TKernelMount{QFile::decodeName(UnescapeOctal(fields[4])),
                        WithSlashes(QFile::decodeName(UnescapeOctal(fields[separator + 2]))),
                        PortOption(options)};
}

// The part of rest below the mounted sub-folder, or nullopt when the mount holds another folder.
std::optional<QString> RestBelow(const QString& mountedFolder, const QString& rest)
{
    // An empty mounted folder means the whole share is mounted, so all of rest lies below it.
    if (mountedFolder.isEmpty())
        return rest;
    const QString prefix = mountedFolder + QLatin1Char('/');
    if (SameName(rest, mountedFolder))
        return QString();
    // With mountedFolder "prog": rest "Prog" gives "", "prog/bin/x" gives "bin/x", and "other"
    // gives nullopt.
    if (rest.startsWith(prefix, Qt::CaseInsensitive))
        return rest.mid(prefix.size());
    return std::nullopt;
}

QString Joined(const QString& folder, const QString& rest)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return base + rest;
}

// "host:4450" and "[::1]:4450" carry a port; a bare IPv6 address has more than one colon.
bool SplitPort(QString& server, int& port)
{
    const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
    const bool bracketed = server.startsWith(QLatin1Char('['));
    // "srv:4450" splits into "srv" and 4450; "fe80::1" and "[::1]" are left whole with no port;
    // "srv:" and "srv:0" fail.
    if (colon < 0 || (bracketed && server[colon - 1] != QLatin1Char(']')) ||
        (!bracketed && server.indexOf(QLatin1Char(':')) != colon))
        return true;
    bool number = false;
    port = server.mid(colon + 1).toInt(&number);
    server.truncate(colon);
    return number && port > 0 && port <= 65535;
}

QString NotMountedText(const QString& path)
{
    return SafeFormat(
        _("La cartella condivisa \"%s\" non è montata su questo computer. Chiedere "
          "all'amministratore di montarla (mount -t cifs, da /etc/fstab o da un'unità mount "
          "di systemd), oppure scrivere NetUse_user e NetUse_password in "
          "KvrConfigurazione.ini perché il programma la monti da sé con gio: vedere il README, "
          "\"Program folder on a Windows share\"."),
        {path});
}

} // namespace

bool LooksLikeSharePath(const QString& path)
{
    const QString slashed = WithSlashes(path);
    // Backslashes become slashes first, so a path written with backslashes counts too.
    return slashed.startsWith(QLatin1String("//"));
}

std::optional<TSharePath> ParseSharePath(const QString& path)
{
    if (!LooksLikeSharePath(path))
        return std::nullopt;
    const QString text = WithSlashes(path).mid(2);
    const QStringList parts = text.split(QLatin1Char('/'));
    // "//srv//prog" fails here because the share part is empty.
    if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return std::nullopt;
    TSharePath share;
    share.Server = parts[0];
    if (!SplitPort(share.Server, share.Port))
        return std::nullopt;
    share.Share = parts[1];
    // "prog\\/" and "prog//" name the folder "prog/", as they would on the server.
    QStringList folders = parts.mid(2);
    folders.removeAll(QString());
    share.Rest = folders.join(QLatin1Char('/'));
    // A trailing slash is kept only after a non-empty rest: "//srv/prog/bin//x/" gives Rest
    // "bin/x/", while "//srv/prog/" gives "".
    if (!share.Rest.isEmpty() && text.endsWith(QLatin1Char('/')))
        share.Rest += QLatin1Char('/');
    return share;
}

QString KernelMountPath(const QByteArray& mountInfo, const TSharePath& share)
{
    const QString root = QStringLiteral("//") + share.Server + QLatin1Char('/') + share.Share;
    QString best;
    qsizetype bestDepth = -1;
    for (const QByteArray& line : mountInfo.split('\n')) {
        const std::optional<TKernelMount> mount = CifsMountOf(line);
        if (!mount || EffectivePort(mount->Port) != EffectivePort(share.Port))
            continue;
        const QString source =
            mount->Source.endsWith(QLatin1Char('/')) ? mount->Source.chopped(1) : mount->Source;
        // A source equal to the share root, or to any folder below it, qualifies; "//srv/program"
        // does not match root "//srv/prog".
        if (!SameName(source, root) &&
            !source.startsWith(root + QLatin1Char('/'), Qt::CaseInsensitive))
            continue;
        // For a source equal to root the mid starts past the end and gives empty text, which
        // stands for the whole share.
        const QString mountedFolder = source.mid(root.size() + 1);
        const std::optional<QString> below = RestBelow(mountedFolder, share.Rest);
        // The deepest mount that holds the path wins; of equals, the later one, which hides
        // an earlier mount on the same folder.
        if (below && mountedFolder.size() >= bestDepth) {
            best = Joined(mount->MountPoint, *below);
            // Depth counts the characters of the mounted folder text: with "//srv/prog" on /mnt/a
            // and "//srv/prog/bin" on /mnt/b, rest "bin/x" resolves to /mnt/b/x.
            bestDepth = mountedFolder.size();
        }
    }
    return best;
}

// gvfsd-fuse names a mount "smb-share:" and its keys in order of name, each value
// percent-encoded: "smb-share:port=4450,server=srv,share=prog", with "domain=" and "user="
// when the address carried them.
bool GvfsNameMounts(const QString& entryName, const TSharePath& share)
{
    const QLatin1String type("smb-share:");
    if (!entryName.startsWith(type))
        return false;
    QString server;
    QString shareName;
    int port = 0;
    // Keys other than server, share and port are skipped; a missing port stays 0 and so matches
    // 445.
    for (const QString& item : entryName.mid(type.size()).split(QLatin1Char(','))) {
        const QString key = item.section(QLatin1Char('='), 0, 0);
        const QString value = QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 1).toUtf8());
        if (key == QLatin1String("server"))
            server = value;
        else if (key == QLatin1String("share"))
            shareName = value;
        else if (key == QLatin1String("port"))
            port = value.toInt();
    }
    return SameName(server, share.Server) && SameName(shareName, share.Share) &&
           EffectivePort(port) == EffectivePort(share.Port);
}

TShareResolution ResolveSharePath(const QString& path, const TShareMountView& view)
{
    if (!LooksLikeSharePath(path))
        return {path, {}};
    const std::optional<TSharePath> share = ParseSharePath(path);
    if (!share)
        return {{},
                SafeFormat(_("Il percorso \"%s\" non indica una cartella condivisa: si scrive "
                             "//server/condivisione/cartella/."),
                           {path})};
    // The kernel mount is preferred; GVFS is looked at only when no mount line holds the share.
    const QString kernel = KernelMountPath(view.MountInfo, *share);
    if (!kernel.isEmpty())
        return {kernel, {}};
    for (const QString& entry : view.GvfsMounts)
        if (GvfsNameMounts(entry, *share))
            return {Joined(view.GvfsRoot + QLatin1Char('/') + entry, share->Rest), {}};
    return {{}, NotMountedText(path)};
}

TShareMountView CurrentShareMountView()
{
    TShareMountView view;
    QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
    // An unreadable mountinfo leaves MountInfo empty, so only GVFS can resolve the path.
    if (mountInfo.open(QIODevice::ReadOnly))
        view.MountInfo = mountInfo.readAll();
    // Where gvfsd-fuse mounts by default: GLib's user runtime folder, which falls back to the
    // user's cache folder.
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime =
            qEnvironmentVariable("XDG_CACHE_HOME", QDir::homePath() + QStringLiteral("/.cache"));
    // cleanPath drops a doubled slash when runtime ends in "/".
    view.GvfsRoot = QDir::cleanPath(runtime + QStringLiteral("/gvfs"));
    view.GvfsMounts =
        QDir(view.GvfsRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    return view;
}

TShareResolution ResolveSharePath(const QString& path)
{
    // The same check is made here so that ordinary paths neither read mountinfo nor list the GVFS
    // folder.
    if (!LooksLikeSharePath(path))
        return {path, {}};
    return ResolveSharePath(path, CurrentShareMountView());
}
