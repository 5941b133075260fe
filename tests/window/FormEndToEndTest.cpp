/*
 * Runs the whole update path through the window's actions against an update published in SetUp: a
 * backup, a read of the site, a full run and a single-file run. Five vendor files are published;
 * three are newer than the installed copy or missing from it, so every read lists five rows with
 * three to update. The fixture's message box hook records each text in MessageBoxTexts and answers
 * with AnswerYes, so the backup question and the closing warning need no user. Progress is
 * followed by listening to the bar's valueChanged signal during the run.
 */
#include "window/FormFixture.h"

#include "net/TransferFigures.h"
#include "support/TestEnvironment.h"
#include "ui/RDBGrid.h"
#include "update/UpdateRow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

// Vendor files dated February are newer than installed files dated January.
const TDateTime January = EncodeDateTime(2024, 1, 10, 8, 0, 0);
const TDateTime February = EncodeDateTime(2024, 2, 20, 17, 30, 0);

// The grid's picture goes beside the tests, for the README and for a look by eye.
void SaveScreenshot(QWidget& window, const QString& name)
{
    window.show();
    // Processing events lets the shown window lay out and paint before the grab.
    QCoreApplication::processEvents();
    // COVASTRO_BINARY_DIR must be a string literal, since it is joined to the slash at compile
    // time.
    const QString path = QStringLiteral(COVASTRO_BINARY_DIR "/") + name;
    EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
}

} // namespace

class FormEndToEndTest : public TFormTest
{
protected:
    void SetUp() override
    {
        // Covastro.exe is newer than its installed copy, Diz01.dll and Stampe.dll are missing,
        // uguale.dll and Leggimi.txt match: five rows, three to update.
        VendorFile(QStringLiteral("Covastro.exe"), "programma nuovo", February);
        VendorFile(QStringLiteral("sub/Diz01.dll"), "dizionario", February);
        VendorFile(QStringLiteral("Stampe.dll"), "stampe v2", February);
        VendorFile(QStringLiteral("uguale.dll"), "uguale", January);
        VendorFile(QStringLiteral("Leggimi.txt"), "leggimi", January);
        InstalledFile(QStringLiteral("Covastro.exe"), "programma vecchio", January);
        InstalledFile(QStringLiteral("uguale.dll"), "uguale", January);
        InstalledFile(QStringLiteral("Leggimi.txt"), "leggimi", January);
        Publish(QStringLiteral("Versione 24.03 di prova"));
    }
};

TEST_F(FormEndToEndTest, BackupThenReadThenRunThroughTheWindowsActions)
{
    const auto form = CreateForm();
    form->show();

    // The backup asks first; the test answers yes.
    form->actEseguiCopiaRiserva->trigger();
    // The confirmation is the only message box shown so far.
    ASSERT_EQ(MessageBoxTexts.size(), 1);
    EXPECT_TRUE(MessageBoxTexts.first().contains(QStringLiteral("Confermi ?")));
    // The copy goes to prog.old-1 beside the program folder.
    EXPECT_TRUE(QFile::exists(Folder.FilePath(QStringLiteral("srv/prog.old-1/Covastro.exe"))));
    EXPECT_TRUE(LogContains(*form, QStringLiteral("Eseguita copia di riserva \"")));
    EXPECT_TRUE(form->actEseguiCopiaRiserva->isEnabled());

    form->actLeggiSito->trigger();
    EXPECT_FALSE(form->gridElenco->isHidden());
    EXPECT_EQ(form->State.tblElenco.RecordCount(), 5);
    EXPECT_EQ(form->edtDataPubblicazione->text(), QStringLiteral("01/03/2024"));
    EXPECT_EQ(form->edtNote->text(), QStringLiteral("Versione 24.03 di prova"));
    EXPECT_TRUE(LogContains(*form, QStringLiteral("Totale 5 file di cui 3 da aggiornare.")));
    ASSERT_TRUE(form->actEseguiUpdate->isEnabled());
    // An unselected row of every state shows its colour in the picture.
    ASSERT_TRUE(form->State.tblElenco.Locate(UpdateRow::NomeFile, QStringLiteral("uguale.dll")));
    SaveScreenshot(*form, QStringLiteral("screenshot-main.png"));

    form->actEseguiUpdate->trigger();
    QFile installed(ServerDir + QStringLiteral("Covastro.exe"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), QByteArray("programma nuovo"));
    EXPECT_TRUE(QFile::exists(ServerDir + QStringLiteral("sub/Diz01.dll")));
    // Of the three files updated, Diz01.dll is the one counted under the DIZ*.DLL pattern.
    EXPECT_TRUE(LogContains(*form, QStringLiteral("Aggiornati 3 file di cui 1 DIZ*.DLL")));
    EXPECT_TRUE(LogContains(*form, QStringLiteral("Aggiornamento terminato. Tempo impiegato: ")));
    // The run ends with the list action, which rewrites the available-files list.
    EXPECT_TRUE(QFile::exists(ServerDir + QStringLiteral("ElencoFileDisponibili.txt")));
    // Morvatel is missing here: a warning, answered by the test.
    EXPECT_TRUE(MessageBoxTexts.last().contains(QStringLiteral("Morvatel")));
    // At the end of the run the bar is hidden and the read and run actions are enabled again.
    EXPECT_FALSE(form->pbAvanzamento->isVisible());
    EXPECT_TRUE(form->actLeggiSito->isEnabled());
    EXPECT_TRUE(form->actEseguiUpdate->isEnabled());
    SaveScreenshot(*form, QStringLiteral("screenshot-main-after-run.png"));
}

TEST_F(FormEndToEndTest, TheRunsProgressTellsTheBytesOfTheFetchAndNotAfterIt)
{
    const TScopedFormatSettings italian;
    QDir().mkpath(Folder.FilePath(QStringLiteral("srv/prog.old-1")));
    const auto form = CreateForm();
    form->show();
    form->actLeggiSito->trigger();
    ASSERT_TRUE(form->actEseguiUpdate->isEnabled());
    // What the label said each time the bar moved.
    QStringList labels;
    // Records the label text each time the bar's value changes.
    QObject::connect(form->pbAvanzamento, &QProgressBar::valueChanged,
                     [&] { labels << form->lblAvanzamento->text(); });

    form->actEseguiUpdate->trigger();
    ASSERT_TRUE(LogContains(*form, QStringLiteral("Aggiornati 3 file di cui 1 DIZ*.DLL")));

    // Sums the three compressed files on the publication, so one label must read that total of
    // that total, the figure shown twice.
    qint64 fetched = 0;
    for (const char* name : {"Covastro.exe.gzip", "sub/Diz01.dll.gzip", "Stampe.dll.gzip"})
        fetched += QFileInfo(PublicationFile(QLatin1String(name))).size();
    const QString allOfThem =
        ByteCountText(fetched) + QStringLiteral(" di ") + ByteCountText(fetched);
    EXPECT_TRUE(labels.filter(allOfThem).size() > 0)
        << labels.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(form->pbAvanzamento->isVisible());
    EXPECT_FALSE(form->lblAvanzamento->isVisible());
    // The figures went with the fetch: a later display starts from its rows alone.
    form->ShowProgress(0, 2, QStringLiteral("x.dll"));
    EXPECT_EQ(form->lblAvanzamento->text(), QStringLiteral("x.dll"));
}

TEST_F(FormEndToEndTest, TheSingleFileActionInstallsOnlyTheSelectedRow)
{
    QDir().mkpath(Folder.FilePath(QStringLiteral("srv/prog.old-1")));
    const auto form = CreateForm();
    form->actLeggiSito->trigger();
    // Locate with the upper-case name must succeed, and it makes that row the current one the
    // single-file action installs.
    ASSERT_TRUE(form->State.tblElenco.Locate(UpdateRow::NomeFile, QStringLiteral("STAMPE.DLL")));
    form->actEseguiUnFile->trigger();
    EXPECT_TRUE(QFile::exists(ServerDir + QStringLiteral("Stampe.dll")));
    // Diz01.dll, though also due, stays uninstalled.
    EXPECT_FALSE(QFile::exists(ServerDir + QStringLiteral("sub/Diz01.dll")));
    EXPECT_TRUE(LogContains(*form, QStringLiteral("Aggiornati 1 file")));
}

TEST_F(FormEndToEndTest, ABackupRefusedByTheUserCopiesNothingAndTheGuardReleasesTheAction)
{
    // The user refuses the backup.
    AnswerYes = false;
    const auto form = CreateForm();
    bool enabledWhileAsking = true;
    // DuringMessageBox runs while the question is open and records whether the action was enabled
    // at that moment.
    DuringMessageBox = [&] { enabledWhileAsking = form->actEseguiCopiaRiserva->isEnabled(); };
    form->actEseguiCopiaRiserva->trigger();
    EXPECT_EQ(MessageBoxTexts.size(), 1);
    // The guard keeps a second backup from starting while the first one asks.
    EXPECT_FALSE(enabledWhileAsking);
    EXPECT_TRUE(form->actEseguiCopiaRiserva->isEnabled());
    // A refusal leaves no backup folder, and with no read done the run stays disabled.
    EXPECT_FALSE(QDir(Folder.FilePath(QStringLiteral("srv/prog.old-1"))).exists());
    EXPECT_FALSE(form->actEseguiUpdate->isEnabled());
}
