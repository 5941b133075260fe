// The main window over the workflow fixture: settings, staging folders and modal answers kept
// inside the test folder.
#pragma once

#include "update/WorkflowFixture.h"
#include "window/FormCovastroPalvorex.h"

#include <QStringList>

#include <functional>
#include <memory>

class TFormTest : public TWorkflowTest
{
protected:
    TFormTest();
    ~TFormTest() override;

    // A window whose settings load has run.
    std::unique_ptr<TFormCovastroPalvorex> CreateForm();
    // The window's log lines without their date and time.
    static QStringList LogTexts(const TFormCovastroPalvorex& form);
    static bool LogContains(const TFormCovastroPalvorex& form, const QString& fragment);

    QString StagingParent() const;

    bool AnswerYes = true;
    QStringList MessageBoxTexts;
    // Runs while a modal window is up, before the test answers it.
    std::function<void()> DuringMessageBox;
};
