// Connecting the network share that holds ServerDir, behind a replaceable service.
#pragma once

#include <QString>

#include <memory>

// Result codes of the connection service that callers test for by number.
inline constexpr int NetUseSuccess = 0;
inline constexpr int NetUseBadDevice = 1200;
inline constexpr int NetUseNoNetOrBadPath = 1203;
inline constexpr int NetUseBadProvider = 1204;
inline constexpr int NetUseSessionCredentialConflict = 1219;
inline constexpr int NetUseNetworkUnreachable = 1231;
inline constexpr int NetUseLogonFailure = 1326;
inline constexpr int NetUseBadNetName = 67;

// A disk resource; the provider is always left to the system.
struct TNetResource
{
    QString LocalName;
    QString RemoteName;
};

class TNetUseService
{
public:
    virtual ~TNetUseService() = default;
    // The service's result code, 0 for success. interactive lets the system ask the user.
    virtual int AddConnection(const TNetResource& resource, const QString& password,
                              const QString& userName, bool interactive) = 0;
};

// The service NetUse talks to; nullptr brings back the system's.
void SetNetUseServiceForTesting(std::shared_ptr<TNetUseService> service);

// "//server/share" of a path that begins with "//", without a trailing "/"; otherwise empty.
QString GetShareRoot(const QString& path);

// Empty for 0, "(code) NAME" for a known code, the translated generic text otherwise.
QString NetUseErrorText(int code);

// Connects remotePath (its share root when localName is blank) and traces the outcome.
// There is no owner window: the core has no windows, and the one caller passes none.
int NetUse(const QString& localName, const QString& remotePath, const QString& userName,
           const QString& password, bool silent);
