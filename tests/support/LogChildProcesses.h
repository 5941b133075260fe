// Running copies of covastro_log_child and checking the numbered lines they append.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The text covastro_log_child writes for line index of a tag.
inline QString ChildLine(const QString& tag, int index)
{
    return tag + QLatin1Char(' ') + QString::number(index) + QLatin1Char(' ') +
           QString(100, QLatin1Char('x')) + QStringLiteral(" end");
}

// Children started with their own XDG_RUNTIME_DIR, so their locks are private to the test.
class TLogChildren
{
public:
    TLogChildren(const QString& program, const QString& runtimeFolder)
        : FProgram(program), FRuntimeFolder(runtimeFolder)
    {
    }

    QProcess& Start(const QStringList& args)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntimeFolder);
        process->setProcessEnvironment(environment);
        process->start(FProgram, args);
        process->waitForStarted();
        FProcesses.push_back(std::move(process));
        return *FProcesses.back();
    }

    // Exit codes in start order; -1 for a child that did not end normally within the bound.
    QList<int> WaitAll(int boundMs = 300000)
    {
        QList<int> codes;
        for (const auto& process : FProcesses) {
            const bool ended =
                process->waitForFinished(boundMs) && process->exitStatus() == QProcess::NormalExit;
            codes << (ended ? process->exitCode() : -1);
        }
        return codes;
    }

private:
    QString FProgram;
    QString FRuntimeFolder;
    std::vector<std::unique_ptr<QProcess>> FProcesses;
};

struct TLineCheck
{
    int Missing = 0;
    int Duplicated = 0;
    int Foreign = 0;
};

// Every line of the text is either one of tags x count, or counts as foreign (a torn line).
inline TLineCheck CheckChildLines(const QByteArray& content, const QStringList& tags, int count)
{
    QHash<QString, int> seen;
    TLineCheck check;
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (!line.endsWith('\r')) {
            ++check.Foreign;
            continue;
        }
        line.chop(1);
        ++seen[QString::fromLatin1(line)];
    }
    if (!lines.isEmpty() && !lines.last().isEmpty())
        ++check.Foreign;
    int expectedSeen = 0;
    for (const QString& tag : tags)
        for (int i = 0; i < count; ++i) {
            const int times = seen.value(ChildLine(tag, i));
            check.Missing += times == 0 ? 1 : 0;
            check.Duplicated += times > 1 ? times - 1 : 0;
            expectedSeen += times;
        }
    int total = 0;
    for (const int times : seen)
        total += times;
    check.Foreign += total - expectedSeen;
    return check;
}
