/*
 * Runs smbd in the foreground as a child process group, sharing one folder on a loopback port for
 * one password user, with an smb.conf written into the work folder. Start picks a port and writes
 * the configuration. On the first try only, it adds the user with smbpasswd; then it starts smbd
 * and polls the port. The user database path depends only on the work folder, so later tries on
 * other ports reuse it. Every failure returns a reason that includes the output of the tool or of
 * smbd.
 */
#include "support/TestSamba.h"

#include "support/TestNginx.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// Everything smbd keeps lies in the work folder; no printer, no NetBIOS, no guest.
const char* ConfigTemplate = R"([global]
    server role = standalone server
    smb ports = %2
    interfaces = 127.0.0.1
    bind interfaces only = yes
    disable netbios = yes
    map to guest = never
    load printers = no
    printcap name = /dev/null
    disable spoolss = yes
    private dir = %1/private
    lock directory = %1/lock
    state directory = %1/state
    cache directory = %1/cache
    pid directory = %1/pid
    ncalrpc dir = %1/ncalrpc
    passdb backend = tdbsam:%1/private/passdb.tdb
    log file = %1/log/smbd.log
    log level = 1
[%3]
    path = %4
    read only = no
)";

// Feeds input on stdin and then closes it, so the tool sees end of input. The tool gets 60 s
// before it is killed. exitCode is -1 when the tool crashed or was killed. The answer is the
// merged stdout and stderr.
QString RunTool(const QString& program, const QStringList& arguments, const QByteArray& input,
                int& exitCode)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    // QProcess buffers this write until the started tool reads it.
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished();
    }
    exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return QString::fromLocal8Bit(tool.readAll());
}

} // namespace

QString TTestSamba::Program()
{
    // Looked up only in the sbin folders.
    return QStandardPaths::findExecutable(QStringLiteral("smbd"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

// cleanPath removes trailing slashes, so paths such as "%1/private" in the configuration get no
// doubled slash.
TTestSamba::TTestSamba(const QString& workFolder, const QString& share, const QString& folder)
    : FWork(QDir::cleanPath(workFolder)), FShare(share), FFolder(QDir::cleanPath(folder))
{
}

QString TTestSamba::ShareRoot() const
{
    return QStringLiteral("//127.0.0.1:%1/%2").arg(FPort).arg(FShare);
}

QString TTestSamba::WriteConfig(int port) const
{
    // Every folder the configuration names must exist before smbpasswd or smbd uses it.
    for (const char* folder : {"private", "lock", "state", "cache", "pid", "ncalrpc", "log"})
        QDir().mkpath(FWork + QLatin1Char('/') + QLatin1String(folder));
    const QString path = FWork + QStringLiteral("/smb.conf");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QString::fromLatin1(ConfigTemplate)
                       .arg(FWork)
                       .arg(port)
                       .arg(FShare, FFolder)
                       .toLocal8Bit());
    return path;
}

bool TTestSamba::AddUser(const QString& config, const QString& user, const QString& password,
                         QString& error) const
{
    // Unlike smbd, smbpasswd is searched for on PATH.
    const QString smbpasswd = QStandardPaths::findExecutable(QStringLiteral("smbpasswd"));
    if (smbpasswd.isEmpty()) {
        error = QStringLiteral("smbpasswd non trovato");
        return false;
    }
    int exitCode = -1;
    // With -s, smbpasswd reads the new password twice from stdin, one per line: "pw" becomes
    // "pw\npw\n".
    const QByteArray answers =
        (password + QLatin1Char('\n') + password + QLatin1Char('\n')).toUtf8();
    const QString output = RunTool(
        smbpasswd, {QStringLiteral("-c"), config, QStringLiteral("-a"), QStringLiteral("-s"), user},
        answers, exitCode);
    // The root hint is added only when the process is not running as root.
    if (exitCode != 0)
        error = QStringLiteral("smbpasswd -a: ") + output +
                (::geteuid() == 0 ? QString()
                                  : QStringLiteral("\nOnly root may add a Samba user: run the "
                                                   "tests as root, as scripts/test does."));
    return exitCode == 0;
}

bool TTestSamba::Start(const QString& user, const QString& password, QString& error)
{
    // Another process may take the port between the pick and smbd's bind: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = PickFreePort();
        const QString config = WriteConfig(port);
        // The user is added only on the first attempt; retries reuse the same passdb file.
        if (attempt == 0 && !AddUser(config, user, password, error))
            return false;
        if (StartOn(port, config, error))
            return true;
    }
    return false;
}

bool TTestSamba::StartOn(int port, const QString& config, QString& error)
{
    // --foreground keeps smbd as the direct child, --no-process-group leaves it in the group that
    // FSmbd stops, and --debug-stdout sends its log where Output can collect it.
    if (!FSmbd.Start(Program(),
                     {QStringLiteral("--foreground"), QStringLiteral("--no-process-group"),
                      QStringLiteral("--debug-stdout"), QStringLiteral("-s"), config},
                     QProcessEnvironment::systemEnvironment())) {
        error = QStringLiteral("smbd non parte");
        return false;
    }
    // Up to 600 looks 50 ms apart, about 30 s, ending early if smbd exits.
    for (int look = 0; look < 600 && FSmbd.Running(); ++look) {
        if (AcceptsConnections(port)) {
            FPort = port;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Stops this smbd before the next attempt reuses FSmbd on another port.
    FSmbd.Stop();
    error = QStringLiteral("smbd non risponde sulla porta %1: ").arg(port) + FSmbd.Output();
    return false;
}
