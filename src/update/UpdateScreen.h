// What the update workflow needs from the window: one narrow interface, so the workflow is
// plain code that tests drive with a recording fake.
#pragma once

#include <QString>

class IUpdateScreen
{
public:
    virtual ~IUpdateScreen() = default;

    // Adds a line with date and time to the on-window log.
    virtual void Show(const QString& text) = 0;
    // Writes a line to the log file.
    virtual void Log(const QString& text) = 0;
    // Modal; "<b>" and "</b>" marks are shown in bold.
    virtual bool AskYesNo(const QString& text) = 0;
    virtual void Warn(const QString& text) = 0;

    // The read and both run actions together.
    virtual void AbilitaAzioni(bool enabled) = 0;
    virtual void EnableReadAction() = 0;
    virtual void ShowGrid(bool visible) = 0;
    virtual void RepaintGrid() = 0;
    virtual void SetPublication(const QString& date, const QString& note) = 0;
    // Which file a run is on, and how far it is; total 0 ends the display.
    virtual void ShowProgress(int done, int total, const QString& name) = 0;
    // Lets the window process its pending messages now.
    virtual void ProcessMessages() = 0;
    // Runs the list action (the available-files list and its mirror).
    virtual void ExecuteListAction() = 0;

    // Most of what an operation reports goes to both places, the log file first.
    void ShowAndLog(const QString& text)
    {
        Log(text);
        Show(text);
    }
};

// A screen that shows nothing, logs nothing and answers no: a face that needs only a few of the
// calls overrides those.
class TNullUpdateScreen : public IUpdateScreen
{
public:
    void Show(const QString&) override {}
    void Log(const QString&) override {}
    bool AskYesNo(const QString&) override { return false; }
    void Warn(const QString&) override {}
    void AbilitaAzioni(bool) override {}
    void EnableReadAction() override {}
    void ShowGrid(bool) override {}
    void RepaintGrid() override {}
    void SetPublication(const QString&, const QString&) override {}
    void ShowProgress(int, int, const QString&) override {}
    void ProcessMessages() override {}
    void ExecuteListAction() override {}
};
