// Where a Windows share path ("//server/share/rest", "\\server\share\rest") lies on this machine.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A share path taken apart. Rest uses "/" and keeps a trailing one; Port is 0 when none is given
// ("//server:port/share").
struct TSharePath
{
    QString Server;
    QString Share;
    int Port = 0;
    QString Rest;
};

// True for a text that begins with two slashes or two backslashes: it names a share or nothing.
bool LooksLikeSharePath(const QString& path);
// nullopt when the text is not a share path with both a server and a share.
std::optional<TSharePath> ParseSharePath(const QString& path);

// What the resolution looks at, so that tests can hand it fixtures.
struct TShareMountView
{
    QByteArray MountInfo;   // the text of /proc/self/mountinfo
    QString GvfsRoot;       // the folder gvfsd-fuse serves, without a trailing "/"
    QStringList GvfsMounts; // the names of the entries in GvfsRoot
};

// The local path of a share path on a kernel CIFS mount, or empty text when none holds it.
QString KernelMountPath(const QByteArray& mountInfo, const TSharePath& share);
// True when an entry of the GVFS folder, "smb-share:port=4450,server=srv,share=prog", mounts
// that share, whatever extra keys (user, domain) it carries.
bool GvfsNameMounts(const QString& entryName, const TSharePath& share);

struct TShareResolution
{
    QString LocalPath; // empty when the share is not reachable through any mount
    QString Problem;   // why, with what to do about it; empty on success
};

// A path that is not a share path comes back unchanged. A share path becomes the path under
// the kernel's mount of its share, else under the GVFS mount of it, else nothing.
TShareResolution ResolveSharePath(const QString& path, const TShareMountView& view);
// The same on what this process sees now.
TShareResolution ResolveSharePath(const QString& path);
TShareMountView CurrentShareMountView();
