// A child started in a session of its own, so that it and everything it starts can be stopped
// together: daemons such as smbd and gvfsd leave helpers behind that a single kill misses.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class TProcessGroup
{
public:
    TProcessGroup() = default;
    ~TProcessGroup() { Stop(); }
    TProcessGroup(const TProcessGroup&) = delete;
    TProcessGroup& operator=(const TProcessGroup&) = delete;

    bool Start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment);
    bool Running();
    // SIGTERM to the whole group, then SIGKILL to what is left; waits for the leader.
    void Stop();
    QString Output();

private:
    QProcess FProcess;
    qint64 FGroup = 0;
};
