// The log file object's connection of the share that holds ServerDir.
#include "base/DebugTrace.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "config/ConfigCipher.h"
#include "config/ConfigParameters.h"
#include "config/IniFile.h"
#include "config/NetUse.h"
#include "files/KvrDirectory.h"
#include "files/KvrFile.h"
#include "log/LogFile.h"
#include "platform/ShareMounts.h"

#include <exception>

namespace {

void TraceOutcome(int code, const QString& shareRoot)
{
    QString text;
    // The credential-conflict code is traced as a connection already present rather than as an
    // error text.
    if (code == NetUseSuccess)
        text = SafeFormat(_("Connesso a  \"%s\""), {shareRoot});
    else if (code == NetUseSessionCredentialConflict)
        text = SafeFormat(_("Connessione \"%s\" già presente."), {shareRoot});
    else
        text = NetUseErrorText(code);
    DebugTrace(QStringLiteral("> ") + text);
}

// True when a connection was attempted.
bool ConnectShare(const QString& shareRoot)
{
    DebugTrace(QStringLiteral("> ConnettiCartellaDiRete. ServerDir=\"") + shareRoot +
               QLatin1Char('"'));
    const QString localRoot = ResolveSharePath(shareRoot).LocalPath;
    // A share that is already mounted and writable needs no connection, so false is returned and
    // the log path is not recomposed.
    if (!localRoot.isEmpty() && TKvrDirectory::IsWritable(localRoot)) {
        DebugTrace(QStringLiteral("> già connessa."));
        return false;
    }
    // A missing configuration file ends the attempt without a connection.
    const QString configuration = GetConfigurationFolder(QString()) + ConfigurationFileName;
    if (!TKvrFile::Exists(configuration)) {
        DebugTrace(QStringLiteral("> KvrConfigurazione.ini Non trovato."));
        return false;
    }
    // Read directly: the cached parameter lookup traces every value, and this one is a password.
    const QString user =
        ReadProfileString(configuration, ConfigurationSection, QStringLiteral("NetUse_user"));
    const QString password =
        ReadProfileString(configuration, ConfigurationSection, QStringLiteral("NetUse_password"));
    // Without both values no connection is tried.
    if (user.isEmpty() || password.isEmpty())
        return false;
    // The stored password is decrypted only here, right before the call.
    const int code = NetUse(QString(), shareRoot, user, DecryptConfigValue(password), false);
    TraceOutcome(code, shareRoot);
    // True even when NetUse failed: its outcome is only traced.
    return true;
}

} // namespace

void TLogFile::ConnettiCartellaDiRete()
{
    // A std::exception from any of the steps below is traced and not raised to the caller.
    try {
        const QString shareRoot = GetShareRoot(GetConfiguredServerDir(false));
        // An empty share root means ServerDir is not on a share.
        if (shareRoot.isEmpty()) {
            DebugTrace(QStringLiteral("> ConnettiCartellaDiRete. ServerDir non è una cartella "
                                      "condivisa. Non c'è niente da connettere"));
            return;
        }
        // Before the connection the log could only be composed for a share not yet mounted.
        if (ConnectShare(shareRoot))
            FollowConnectedShare();
    } catch (const std::exception& error) {
        DebugTrace(QStringLiteral("*** (ConnettiCartellaDiRete) ") +
                   QString::fromLocal8Bit(error.what()));
    }
}
