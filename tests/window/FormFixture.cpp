/*
 * Builds the main window for tests with temporary files, user settings and modal dialogs all kept
 * inside the test's folder. The constructor points TEMP and user-scope native settings under
 * Folder, marks the session interactive and installs a message-box hook; the destructor removes
 * both overrides. CreateForm clears the parameter cache first, so each window reads its settings
 * afresh.
 */
#include "window/FormFixture.h"

#include "config/ConfigParameters.h"
#include "platform/Session.h"
#include "ui/MessaggiModali.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QSettings>

TFormTest::TFormTest()
{
    Environment.Set("TEMP", Folder.FilePath(QStringLiteral("tmp")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       Folder.FilePath(QStringLiteral("settings")));
    SetInteractiveSessionForTesting(true);
    SetMessageBoxHook([this](QMessageBox& box) {
        MessageBoxTexts << box.text();
        if (DuringMessageBox)
            DuringMessageBox();
        // Only a dialog offering Yes gets the AnswerYes choice; every other dialog is answered Ok.
        if (box.standardButtons().testFlag(QMessageBox::Yes))
            return int(AnswerYes ? QMessageBox::Yes : QMessageBox::No);
        return int(QMessageBox::Ok);
    });
}

TFormTest::~TFormTest()
{
    SetMessageBoxHook({});
    SetInteractiveSessionForTesting(std::nullopt);
}

std::unique_ptr<TFormCovastroPalvorex> TFormTest::CreateForm()
{
    ResetParameterCacheForTesting();
    auto form = std::make_unique<TFormCovastroPalvorex>();
    // Delivers the window's queued settings-load event at once, so tests see loaded settings
    // without an event loop.
    QCoreApplication::sendPostedEvents(form.get(), WM_CARICA_IMPOSTAZIONI);
    return form;
}

QStringList TFormTest::LogTexts(const TFormCovastroPalvorex& form)
{
    QStringList texts;
    for (int row = 0; row < form.lbLog->count(); ++row) {
        // "dd-mmm hh:nn:ss" and two blanks come first.
        const QString line = form.lbLog->item(row)->text();
        const qsizetype start = line.indexOf(QStringLiteral("  "));
        // A line with no double blank is kept whole.
        texts << (start < 0 ? line : line.mid(start + 2));
    }
    return texts;
}

bool TFormTest::LogContains(const TFormCovastroPalvorex& form, const QString& fragment)
{
    const QStringList texts = LogTexts(form);
    return std::any_of(texts.cbegin(), texts.cend(),
                       [&](const QString& text) { return text.contains(fragment); });
}

QString TFormTest::StagingParent() const
{
    return Folder.FilePath(QStringLiteral("tmp/Palvorex/Covastro"));
}
