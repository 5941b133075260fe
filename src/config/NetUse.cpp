/*
 * Connects a network share through a replaceable TNetUseService, kept in one mutex-guarded slot
 * that falls back to the gio-based service on first use or after a null reset. NetUse builds the
 * resource, passing only the share root when no local name is given. It hands that resource to the
 * service and traces the text of the result code. NetUseErrorText gives "(code) NAME" from a fixed
 * table or a translated generic message.
 */
#include "config/NetUse.h"

#include "base/DebugTrace.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "config/NetUseGio.h"

#include <QHash>

#include <mutex>

namespace {

const QHash<int, QLatin1String>& ErrorNames()
{
    static const QHash<int, QLatin1String> names = {
        {5, QLatin1String("ERROR_ACCESS_DENIED")},
        {66, QLatin1String("ERROR_BAD_DEV_TYPE")},
        {67, QLatin1String("ERROR_BAD_NET_NAME")},
        {85, QLatin1String("ERROR_ALREADY_ASSIGNED")},
        {86, QLatin1String("ERROR_INVALID_PASSWORD")},
        {170, QLatin1String("ERROR_BUSY")},
        {1200, QLatin1String("ERROR_BAD_DEVICE")},
        {1202, QLatin1String("ERROR_DEVICE_ALREADY_REMEMBERED")},
        {1203, QLatin1String("ERROR_NO_NET_OR_BAD_PATH")},
        {1204, QLatin1String("ERROR_BAD_PROVIDER")},
        {1205, QLatin1String("ERROR_CANNOT_OPEN_PROFILE")},
        {1206, QLatin1String("ERROR_BAD_PROFILE")},
        {1208, QLatin1String("ERROR_EXTENDED_ERROR")},
        {1219, QLatin1String("ERROR_SESSION_CREDENTIAL_CONFLICT")},
        {1220, QLatin1String("ERROR_REMOTE_SESSION_LIMIT_EXCEEDED")},
        {1222, QLatin1String("ERROR_NO_NETWORK")},
        {1223, QLatin1String("ERROR_CANCELLED")},
        {1231, QLatin1String("ERROR_NETWORK_UNREACHABLE")},
        {1323, QLatin1String("ERROR_WRONG_PASSWORD")},
        {1326, QLatin1String("ERROR_LOGON_FAILURE")},
        {1331, QLatin1String("ERROR_ACCOUNT_DISABLED")},
        {2250, QLatin1String("ERROR_NOT_CONNECTED")},
        {2401, QLatin1String("ERROR_OPEN_FILES")},
        {2404, QLatin1String("ERROR_DEVICE_IN_USE")},
    };
    return names;
}

struct TServiceSlot
{
    std::mutex Lock;
    std::shared_ptr<TNetUseService> Service;
};

TServiceSlot& Slot()
{
    static TServiceSlot slot;
    return slot;
}

std::shared_ptr<TNetUseService> CurrentService()
{
    TServiceSlot& slot = Slot();
    std::lock_guard guard(slot.Lock);
    // Created under the lock, so concurrent first callers share one instance.
    if (!slot.Service)
        slot.Service = std::make_shared<TGioNetUseService>();
    // A copy of the pointer is returned, so a service replaced during a call stays alive until
    // that call ends.
    return slot.Service;
}

} // namespace

void SetNetUseServiceForTesting(std::shared_ptr<TNetUseService> service)
{
    TServiceSlot& slot = Slot();
    std::lock_guard guard(slot.Lock);
    slot.Service = std::move(service);
}

QString GetShareRoot(const QString& path)
{
    if (!path.startsWith(QLatin1String("//")))
        return {};
    QString root = path;
    // Cuts the last segment while more than three slashes remain, e.g. "//srv/share/prog/x" gives
    // "//srv/share"; a trailing slash counts, so "//srv/share/" also gives "//srv/share".
    while (root.count(QLatin1Char('/')) > 3)
        root.truncate(root.lastIndexOf(QLatin1Char('/')));
    return root;
}

QString NetUseErrorText(int code)
{
    // Success traces as an empty line.
    if (code == 0)
        return {};
    const auto found = ErrorNames().constFind(code);
    if (found != ErrorNames().constEnd())
        return QStringLiteral("(%1) %2").arg(code).arg(*found);
    return SafeFormat(_("Errore non specificato durante NetUse. (%s)"), {QString::number(code)});
}

int NetUse(const QString& localName, const QString& remotePath, const QString& userName,
           const QString& password, bool silent)
{
    // When IsBlankOrZero holds for localName, only the share root of remotePath is connected;
    // otherwise the whole path goes to the service.
    const TNetResource resource{localName,
                                IsBlankOrZero(localName) ? GetShareRoot(remotePath) : remotePath};
    // silent becomes the opposite interactive flag; the service's code is returned unchanged.
    const int result = CurrentService()->AddConnection(resource, password, userName, !silent);
    DebugTrace(NetUseErrorText(result));
    return result;
}
