// A connection service that answers a chosen code and remembers what it was asked.
#pragma once

#include "config/NetUse.h"

#include <QList>

#include <functional>

struct TNetUseCall
{
    TNetResource Resource;
    QString Password;
    QString UserName;
    bool Interactive = false;
};

class TFakeNetUseService : public TNetUseService
{
public:
    explicit TFakeNetUseService(int answer) : FAnswer(answer) {}

    int AddConnection(const TNetResource& resource, const QString& password,
                      const QString& userName, bool interactive) override
    {
        Calls.append({resource, password, userName, interactive});
        if (OnConnect)
            OnConnect();
        return FAnswer;
    }

    QList<TNetUseCall> Calls;
    // What the connection makes reachable, for example a folder on the share.
    std::function<void()> OnConnect;

private:
    int FAnswer;
};

// Installs the fake for the scope of a test.
class TScopedNetUseService
{
public:
    explicit TScopedNetUseService(std::shared_ptr<TNetUseService> service)
    {
        SetNetUseServiceForTesting(std::move(service));
    }
    ~TScopedNetUseService() { SetNetUseServiceForTesting(nullptr); }
};
