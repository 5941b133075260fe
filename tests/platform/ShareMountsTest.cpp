/*
 * Tests ResolveSharePath, which maps a share path in either slash style to the local folder where
 * the share is mounted. The mounts come from mountinfo text and a GVFS folder listing, handed in
 * together through TShareMountView. A path that resolves has an empty Problem. One that does not
 * has an empty LocalPath and a message instead. A path that is not a share comes back unchanged.
 */
#include "platform/ShareMounts.h"

#include <gtest/gtest.h>

namespace {

// One line of /proc/self/mountinfo for a mount of source on mountPoint.
QByteArray MountLine(const char* type, const char* source, const char* mountPoint,
                     const char* superOptions = "rw,vers=3.1.1,addr=10.0.0.5")
{
    // Fields follow the mountinfo layout: ids, device, root, mount point, mount options, an
    // optional field, the "-" separator, then type, source and super options, where a port would
    // appear.
    return QByteArray("101 29 0:52 / ") + mountPoint + " rw,relatime shared:70 - " + type + ' ' +
           source + ' ' + superOptions + '\n';
}

// The root ext4 line never matches a share; \040 is mountinfo's octal escape for a space.
const QByteArray MountInfo =
    QByteArray("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n") +
    MountLine("cifs", "//fileserver/programmi", "/mnt/programmi") +
    MountLine("smb3", "//NAS2/Dati", "/srv/dati") +
    MountLine("cifs", "//srv3/Ufficio\\040Tecnico", "/mnt/ufficio\\040tecnico") +
    // One share, mounted whole and, deeper, one of its folders.
    MountLine("cifs", "//srv4/radice", "/mnt/radice") +
    MountLine("cifs", "//srv4/radice/prog", "/mnt/prog-di-radice") +
    // One share mounted twice: the later mount is the one in use.
    MountLine("cifs", "//srv5/doppia", "/mnt/doppia-1") +
    MountLine("cifs", "//srv5/doppia", "/mnt/doppia-2") +
    MountLine("cifs", "//srv6/porta", "/mnt/porta", "rw,vers=3.0,addr=10.0.0.6,port=4450") +
    // Not an SMB mount, although its source looks like one.
    MountLine("nfs4", "//srv7/nfs", "/mnt/nfs");

// GVFS names carry server, share and an optional port as key=value pairs; the sftp entry is not an
// SMB share.
const QString GvfsRoot = QStringLiteral("/run/user/1000/gvfs");
const QStringList GvfsMounts = {
    QStringLiteral("smb-share:server=winsrv,share=prog"),
    QStringLiteral("smb-share:port=4450,server=127.0.0.1,share=prog"),
    QStringLiteral("smb-share:domain=UFFICIO,server=winsrv2,share=dati%20comuni,user=mario"),
    QStringLiteral("sftp:host=winsrv3"),
};

struct TResolutionCase
{
    const char* Path;
    const char* LocalPath; // empty when the share must not resolve
};

} // namespace

TEST(ShareMountsTest, ShareFolderResolvesToItsLocalMount)
{
    const TShareMountView view{MountInfo, GvfsRoot, GvfsMounts};
    // The deeper mount wins only for whole folder names: radice/PROG goes to prog-di-radice,
    // radice/programmi stays on radice. A port must match: srv6 is mounted with port=4450, so srv6
    // without a port fails, and fileserver:4450 fails because that mount has no port.
    const TResolutionCase cases[] = {
        // kernel mounts, compared without regard to case
        {"//fileserver/programmi/prog/", "/mnt/programmi/prog/"},
        {"//FileServer/PROGRAMMI/prog/", "/mnt/programmi/prog/"},
        {"\\\\fileserver\\programmi\\prog\\bin\\", "/mnt/programmi/prog/bin/"},
        {"//fileserver/programmi/", "/mnt/programmi/"},
        {"//fileserver/programmi", "/mnt/programmi/"},
        {"//nas2/dati/x/", "/srv/dati/x/"},
        {"//srv3/ufficio tecnico/prog/", "/mnt/ufficio tecnico/prog/"},
        {"//srv4/radice/altro/", "/mnt/radice/altro/"},
        {"//srv4/radice/PROG/bin/", "/mnt/prog-di-radice/bin/"},
        {"//srv4/radice/programmi/", "/mnt/radice/programmi/"},
        {"//srv5/doppia/prog/", "/mnt/doppia-2/prog/"},
        {"//srv6:4450/porta/prog/", "/mnt/porta/prog/"},
        {"//srv6/porta/prog/", ""},
        {"//fileserver:4450/programmi/prog/", ""},
        // GVFS mounts, with and without a port, with extra keys and escapes
        {"//winsrv/prog/bin/", "/run/user/1000/gvfs/smb-share:server=winsrv,share=prog/bin/"},
        {"\\\\WINSRV\\Prog\\", "/run/user/1000/gvfs/smb-share:server=winsrv,share=prog/"},
        {"//127.0.0.1:4450/prog/",
         "/run/user/1000/gvfs/smb-share:port=4450,server=127.0.0.1,share=prog/"},
        {"//127.0.0.1/prog/", ""},
        {"//winsrv2/dati comuni/prog/", "/run/user/1000/gvfs/"
                                        "smb-share:domain=UFFICIO,server=winsrv2,share=dati%"
                                        "20comuni,user=mario/prog/"},
        {"//winsrv3/prog/", ""},
        {"//srv7/nfs/prog/", ""},
        // not a share path at all: unchanged
        {"/srv/programmi/prog/", "/srv/programmi/prog/"},
    };
    for (const TResolutionCase& c : cases) {
        const TShareResolution resolution = ResolveSharePath(QString::fromUtf8(c.Path), view);
        EXPECT_EQ(resolution.LocalPath.toStdString(), c.LocalPath) << c.Path;
        // Problem is empty exactly when a local path is expected.
        EXPECT_EQ(resolution.Problem.isEmpty(), *c.LocalPath != '\0') << c.Path;
    }
}

TEST(ShareMountsTest, UnmountedShareSaysWhatToDo)
{
    const TShareResolution resolution =
        ResolveSharePath(QStringLiteral("//altro/prog/bin/"), {MountInfo, GvfsRoot, GvfsMounts});
    EXPECT_TRUE(resolution.LocalPath.isEmpty());
    // The message quotes the path, gives a cifs mount command and names a setting.
    EXPECT_TRUE(resolution.Problem.contains(QStringLiteral("\"//altro/prog/bin/\"")));
    EXPECT_TRUE(resolution.Problem.contains(QStringLiteral("mount -t cifs")));
    EXPECT_TRUE(resolution.Problem.contains(QStringLiteral("NetUse_user")));
}

TEST(ShareMountsTest, PathWithoutShareNameIsRefusedAndNeverTakenForALocalFolder)
{
    // None of these has a share name; each must fail rather than be taken as a local path, as
    // non-share paths are.
    for (const char* path : {"//server/", "//server", "\\\\server\\", "//", "//:4450/prog/"}) {
        const TShareResolution resolution =
            ResolveSharePath(QString::fromUtf8(path), {MountInfo, GvfsRoot, GvfsMounts});
        EXPECT_TRUE(resolution.LocalPath.isEmpty()) << path;
        EXPECT_FALSE(resolution.Problem.isEmpty()) << path;
    }
}
