// Scoped settings shared by the download tests.
#pragma once

#include "net/ConnectedState.h"
#include "net/DownloadOptions.h"

#include <QByteArray>

#include <optional>

// Download options for the scope; the receive time-out is short so stalls end quickly.
class TScopedDownloadOptions
{
public:
    explicit TScopedDownloadOptions(TDownloadOptions options = Quick()) : FSaved(DownloadOptions())
    {
        SetDownloadOptions(options);
    }
    ~TScopedDownloadOptions() { SetDownloadOptions(FSaved); }
    static TDownloadOptions Quick()
    {
        TDownloadOptions options;
        options.ConnectTimeoutSeconds = 5;
        options.ReceiveTimeoutSeconds = 1;
        return options;
    }

private:
    TDownloadOptions FSaved;
};

// An environment variable for the scope.
class TScopedEnv
{
public:
    TScopedEnv(const char* name, const QByteArray& value) : FName(name)
    {
        if (qEnvironmentVariableIsSet(name))
            FSaved = qgetenv(name);
        qputenv(name, value);
    }
    ~TScopedEnv()
    {
        if (FSaved)
            qputenv(FName, *FSaved);
        else
            qunsetenv(FName);
    }

private:
    const char* FName;
    std::optional<QByteArray> FSaved;
};

// The machine's connected state as the test chooses; counts the questions.
class TScopedConnected
{
public:
    explicit TScopedConnected(bool connected)
    {
        SetNetConnectedOverride([this, connected] {
            ++FQuestions;
            return connected;
        });
    }
    ~TScopedConnected() { SetNetConnectedOverride({}); }
    int Questions() const { return FQuestions; }

private:
    int FQuestions = 0;
};
