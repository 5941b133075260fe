// The update screen of the command line: lines on standard output, warnings and errors on
// standard error, the backup question answered by the command, the same log file as the window.
#pragma once

#include "cli/CommandLine.h"
#include "cli/ProgressDisplay.h"
#include "update/UpdateScreen.h"

#include <QStringList>

#include <memory>

class TLogFile;

class TCommandScreen : public IUpdateScreen
{
public:
    explicit TCommandScreen(const TCommandOptions& options);
    ~TCommandScreen() override;

    // IUpdateScreen
    void Show(const QString& text) override;
    void Log(const QString& text) override;
    bool AskYesNo(const QString& text) override;
    void Warn(const QString& text) override;
    void AbilitaAzioni(bool) override {}
    void EnableReadAction() override {}
    void ShowGrid(bool) override {}
    void RepaintGrid() override {}
    void SetPublication(const QString& date, const QString& note) override;
    void ShowProgress(int done, int total, const QString& name) override;
    void ProcessMessages() override {}
    void ExecuteListAction() override;

    // The first line this run writes to the log: the command, who started it, the machine.
    void LogStart();
    // Shown on standard error whatever --quiet says, and kept as the report's error.
    void Error(const QString& text);
    void SetServerDir(const QString& serverDir) { FServerDir = serverDir; }
    // The list action as the window's button runs it; true when the list was written.
    bool RunListAction();
    bool RunSyncAction(const QString& remoteServerDir);

    const QStringList& Messages() const { return FMessages; }
    const QStringList& Warnings() const { return FWarnings; }
    QString PublicationDate() const { return FPublicationDate; }
    QString PublicationNote() const { return FPublicationNote; }
    bool ListWritten() const { return FListWritten; }

private:
    TLogFile* LogFile();
    void Print(const QString& text);

    TCommandOptions FOptions;
    std::unique_ptr<TLogFile> FLog;
    std::unique_ptr<TProgressDisplay> FProgress;
    QString FServerDir;
    QStringList FMessages;
    QStringList FWarnings;
    QString FPublicationDate;
    QString FPublicationNote;
    bool FListWritten = true; // until a run's list action fails
};

// How the log tells who started the run: the timer, a person at a terminal, or a script.
QString RunOrigin(bool scheduled, bool terminal);
