// A real nginx serving a folder over HTTPS on 127.0.0.1, as a child process of the test.
#pragma once

#include <QProcess>
#include <QString>

class TTestNginx
{
public:
    // The nginx program, or empty when it is not installed.
    static QString Program();

    // workFolder holds the configuration, logs and temporary files.
    TTestNginx(const QString& workFolder, const QString& root, const QString& certFile,
               const QString& keyFile);
    ~TTestNginx();

    // False with the reason when nginx does not come up.
    bool Start(QString& error);
    int Port() const { return FPort; }
    QString BaseUrl() const;

private:
    bool StartOn(int port, QString& error);
    QString WriteConfig(int port) const;

    QString FWork;
    QString FRoot;
    QString FCert;
    QString FKey;
    int FPort = -1;
    QProcess FProcess;
};

// A port on 127.0.0.1 that was free a moment ago.
int PickFreePort();
// Whether something accepts connections on 127.0.0.1:port.
bool AcceptsConnections(int port);
