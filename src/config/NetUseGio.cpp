#include "config/NetUseGio.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace {

// Long enough for a slow server, short enough that a hung mount does not hold the window.
constexpr int MountTimeoutMs = 60000;
// What gio prints, in its untranslated texts, each time it asks for credentials.
constexpr const char* GioCredentialRequest = "Authentication Required";

bool Mentions(const QString& text, std::initializer_list<const char*> fragments)
{
    for (const char* fragment : fragments)
        if (text.contains(QLatin1String(fragment), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

QString SmbUriFromShareRoot(const QString& shareRoot)
{
    const QStringList parts = shareRoot.mid(2).split(QLatin1Char('/'));
    if (!shareRoot.startsWith(QLatin1String("//")) || parts.size() != 2 || parts[0].isEmpty() ||
        parts[1].isEmpty())
        return {};
    return QStringLiteral("smb://") + parts[0] + QLatin1Char('/') + parts[1] + QLatin1Char('/');
}

QByteArray GioMountAnswers(const QString& userName, const QString& password)
{
    const qsizetype slash = userName.indexOf(QLatin1Char('\\'));
    const QString domain = slash >= 0 ? userName.left(slash) : QString();
    const QString user = slash >= 0 ? userName.mid(slash + 1) : userName;
    return (user + QLatin1Char('\n') + domain + QLatin1Char('\n') + password + QLatin1Char('\n'))
        .toUtf8();
}

int NetUseCodeFromGio(int exitCode, const QString& errorOutput, const QString& promptOutput)
{
    if (exitCode == 0 || Mentions(errorOutput, {"already mounted"}))
        return NetUseSuccess;
    // The answers cover one request for credentials: a second one means they were refused, and
    // gio then gives up on the end of its input without a word on its error output.
    if (promptOutput.count(QLatin1String(GioCredentialRequest)) > 1)
        return NetUseLogonFailure;
    if (Mentions(errorOutput,
                 {"permission denied", "access denied", "logon", "password", "authentication"}))
        return NetUseLogonFailure;
    if (Mentions(errorOutput,
                 {"not found", "no such", "does not exist", "failed to retrieve share"}))
        return NetUseBadNetName;
    if (Mentions(errorOutput, {"resolve", "unreachable", "timed out", "connection refused"}))
        return NetUseNetworkUnreachable;
    return NetUseNoNetOrBadPath;
}

int TGioNetUseService::AddConnection(const TNetResource& resource, const QString& password,
                                     const QString& userName, bool interactive)
{
    Q_UNUSED(interactive);
    if (!resource.LocalName.trimmed().isEmpty())
        return NetUseBadDevice;
    const QString uri = SmbUriFromShareRoot(resource.RemoteName);
    if (uri.isEmpty())
        return NetUseBadNetName;
    QProcess gio;
    // Its texts untranslated, since they are read here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("C"));
    gio.setProcessEnvironment(environment);
    gio.start(QStringLiteral("gio"), {QStringLiteral("mount"), uri});
    if (!gio.waitForStarted())
        return NetUseBadProvider;
    gio.write(GioMountAnswers(userName, password));
    gio.closeWriteChannel();
    if (!gio.waitForFinished(MountTimeoutMs)) {
        gio.kill();
        gio.waitForFinished();
        return NetUseNetworkUnreachable;
    }
    if (gio.exitStatus() != QProcess::NormalExit)
        return NetUseNoNetOrBadPath;
    return NetUseCodeFromGio(gio.exitCode(), QString::fromLocal8Bit(gio.readAllStandardError()),
                             QString::fromLocal8Bit(gio.readAllStandardOutput()));
}
