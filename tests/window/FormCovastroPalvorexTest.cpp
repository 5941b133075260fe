/*
 * Drives the update window through its start-up and its actions, and checks what the user sees:
 * which actions are enabled, what the read-only fields and the log show, the grid colours, the
 * progress bar and label, the toolbar layout and the staging folders. Most tests first shape the
 * configuration, the server folder and the environment through the TFormTest fixture, then build
 * the window with CreateForm, so the settings load has already run when the checks begin. The
 * first test constructs the window directly and delivers the posted WM_CARICA_IMPOSTAZIONI itself.
 * Outcomes are read back from LogTexts, LogContains, Trace and the files under ServerDir.
 */
#include "window/FormFixture.h"

#include "config/ConfigParameters.h"
#include "log/LogFile.h"
#include "net/DownloadProgress.h"
#include "platform/DurableFile.h"
#include "platform/FileTimes.h"
#include "support/TestEnvironment.h"
#include "ui/MemTableModel.h"
#include "ui/RDBGrid.h"
#include "update/InstallJournal.h"
#include "update/UpdateRow.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Fixed file dates built during static initialisation, which the DateTime static-initialisation
// test checks encodes the same as at run time; January is the date given to installed files below.
const TDateTime January = EncodeDateTime(2024, 1, 10, 8, 0, 0);
const TDateTime February = EncodeDateTime(2024, 2, 20, 17, 30, 0);

} // namespace

// Shares TFormTest's set-up and adds nothing of its own, so each test starts from the fixture's
// configuration and server folder.
class FormStartTest : public TFormTest
{
};

TEST_F(FormStartTest, BeforeTheSettingsLoadTheReadAndRunAreDisabledAndTheGridHidden)
{
    // A directly constructed window shows the state before the posted settings load: the actions
    // that need settings are off, the grid is hidden and no server folder is known yet.
    TFormCovastroPalvorex form;
    EXPECT_FALSE(form.actLeggiSito->isEnabled());
    EXPECT_FALSE(form.actEseguiUpdate->isEnabled());
    EXPECT_FALSE(form.actEseguiUnFile->isEnabled());
    EXPECT_TRUE(form.gridElenco->isHidden());
    EXPECT_TRUE(form.State.ServerDir.isEmpty());
    // Each of the five fields starts with the placeholder text and cannot be edited; the object
    // name in the failure message tells which field differed.
    for (const QLineEdit* edit : {form.edtCartellaAggiornamenti, form.edtDataPubblicazione,
                                  form.edtNote, form.edtServerDir, form.edtLocalDir}) {
        EXPECT_EQ(edit->text(), QStringLiteral("?")) << edit->objectName().toStdString();
        EXPECT_TRUE(edit->isReadOnly());
    }
    // The load runs on the posted message.
    QCoreApplication::sendPostedEvents(&form, WM_CARICA_IMPOSTAZIONI);
    EXPECT_TRUE(form.actLeggiSito->isEnabled());
}

TEST_F(FormStartTest, WithTheConfigurationTheReadAndBackupAreEnabled)
{
    // By the time CreateForm returns, the settings have loaded, so the state, the fields and the
    // workflow's source all come from the fixture's configuration.
    const auto form = CreateForm();
    EXPECT_EQ(form->State.ServerDir, ServerDir);
    EXPECT_EQ(form->edtServerDir->text(), ServerDir);
    EXPECT_EQ(form->edtCartellaAggiornamenti->text(), QStringLiteral("cliente"));
    EXPECT_EQ(form->State.CartellaAggiornamenti, QStringLiteral("cliente"));
    // The workflow's source pairs the configured update server with the update folder, so a read
    // fetches from BaseUrl under cliente.
    EXPECT_EQ(form->Workflow().Source().BaseUrl, Server.BaseUrl());
    EXPECT_EQ(form->Workflow().Source().Folder, QStringLiteral("cliente"));
    EXPECT_TRUE(form->actLeggiSito->isEnabled());
    EXPECT_TRUE(form->actEseguiCopiaRiserva->isEnabled());
    EXPECT_TRUE(form->actElencoFile->isEnabled());
    // The two run actions stay off until a read has filled the list.
    EXPECT_FALSE(form->actEseguiUpdate->isEnabled());
    EXPECT_FALSE(form->actEseguiUnFile->isEnabled());
    // With no RemoteServerDir configured, both the sync action and its button stay hidden;
    // isVisibleTo judges the button relative to the window, which is never shown in this test.
    EXPECT_FALSE(form->actSyncRemoteServerDir->isVisible());
    EXPECT_FALSE(form->btnSyncRemotServerDir->isVisibleTo(form.get()));
    // A successful load leaves exactly one log line, the path of the configuration file it read,
    // and the same path also reaches the trace.
    EXPECT_EQ(LogTexts(*form), QStringList{ServerDir + QStringLiteral("KvrConfigurazione.ini")});
    EXPECT_TRUE(Trace.Contains(ServerDir + QStringLiteral("KvrConfigurazione.ini")));
}

TEST_F(FormStartTest, WithoutTheConfigurationFileOnlyTheReasonIsShownAndF5DoesNothing)
{
    // Removing the server copy of the configuration makes the load fail.
    QFile::remove(ServerDir + QStringLiteral("KvrConfigurazione.ini"));
    const auto form = CreateForm();
    const QString expected =
        QStringLiteral("File di configurazione mancante o non raggiungibile. \"") + ServerDir +
        QStringLiteral("KvrConfigurazione.ini\"");
    // The failure logs the reason with the quoted path in place of the usual path line, and
    // nothing else.
    EXPECT_EQ(LogTexts(*form), QStringList{expected});
    for (const QAction* action : {form->actLeggiSito, form->actEseguiCopiaRiserva,
                                  form->actElencoFile, form->actEseguiUpdate})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    // Triggering a disabled QAction does nothing, so F5 here neither adds a log line nor creates
    // the compressed staging folder.
    form->actLeggiSito->trigger();
    EXPECT_EQ(LogTexts(*form).size(), 1);
    EXPECT_FALSE(QFile::exists(form->Workflow().StagingFolders().Compressed));
}

TEST_F(FormStartTest, AShareShowsAsConfiguredAndIsUsedThroughItsMountedFolder)
{
    // Where gvfsd-fuse shows the share "programmi" of "fileserver": the folder holding ServerDir.
    const QString runtime = MakeFolder(QStringLiteral("runtime"));
    // XDG_RUNTIME_DIR points the share lookup at a private runtime folder, so only the link made
    // below can be found as a mount.
    Environment.Set("XDG_RUNTIME_DIR", runtime);
    const QString mounted =
        runtime + QStringLiteral("gvfs/smb-share:server=fileserver,share=programmi");
    QDir().mkpath(runtime + QStringLiteral("gvfs"));
    // The link makes the srv folder appear as the mounted share, so the prog folder under it is
    // the fixture's ServerDir.
    ASSERT_TRUE(QFile::link(Folder.FilePath(QStringLiteral("srv")), mounted));
    // The configured path uses backslashes and a different case for the server name than the mount
    // name does.
    WriteConfiguration(ProgramFolder(),
                       {QStringLiteral("KVRLauncher_ServerDir=\\\\FileServer\\programmi\\prog\\"),
                        QStringLiteral("UrlServerAggiornamenti=") + Server.BaseUrl()});

    const auto form = CreateForm();
    // The field shows the share with forward slashes and its case kept, while the state holds the
    // local path under the mount; FileServer matched fileserver, so the lookup ignores case.
    EXPECT_EQ(form->edtServerDir->text(), QStringLiteral("//FileServer/programmi/prog/"));
    EXPECT_EQ(form->State.ServerDir, mounted + QStringLiteral("/prog/"));
    EXPECT_TRUE(form->actLeggiSito->isEnabled());
    EXPECT_TRUE(form->actEseguiCopiaRiserva->isEnabled());
    // The trace records the mapping from share path to local folder; the whole trace is printed if
    // the line is missing.
    EXPECT_TRUE(Trace.Contains(QStringLiteral("ServerDir \"//FileServer/programmi/prog/\" è la "
                                              "cartella locale \"") +
                               mounted + QStringLiteral("/prog/\"")))
        << Trace.Lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(FormStartTest, AShareThatIsNotMountedIsShownAndLoggedWithWhatToDo)
{
    // An empty runtime folder with no gvfs mount inside it, so the configured share cannot be
    // found.
    Environment.Set("XDG_RUNTIME_DIR", MakeFolder(QStringLiteral("runtime")));
    WriteConfiguration(ProgramFolder(),
                       {QStringLiteral("KVRLauncher_ServerDir=//fileserver/programmi/prog/"),
                        QStringLiteral("UrlServerAggiornamenti=") + Server.BaseUrl()});

    const auto form = CreateForm();
    EXPECT_EQ(form->edtServerDir->text(), QStringLiteral("//fileserver/programmi/prog/"));
    // An unmounted share leaves ServerDir empty, which keeps every action that depends on it
    // disabled.
    EXPECT_TRUE(form->State.ServerDir.isEmpty());
    const QStringList shown = LogTexts(*form);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(
        QStringLiteral("La cartella condivisa \"//fileserver/programmi/prog/\" non è montata")));
    // The same text is also the last row written to the log file, not only shown in the window.
    EXPECT_EQ(form->GetLog()->LastRow(), shown[0]);
    for (const QAction* action : {form->actLeggiSito, form->actEseguiCopiaRiserva,
                                  form->actElencoFile, form->actEseguiUpdate})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
}

// An install killed after its journal: the window finishes it as it starts, and says so.
TEST_F(FormStartTest, AnInterruptedInstallIsFinishedAsTheWindowStarts)
{
    InstalledFile(QStringLiteral("a.dll"), "vecchio", January);
    const QString staged = Folder.WriteFile(QStringLiteral("staged/a.dll"), "nuovo");
    // PlatformCopyToTemporary puts the new content in a temporary file meant for the target a.dll;
    // an empty path means the copy failed, and Error says why.
    const TTemporaryCopy copy =
        PlatformCopyToTemporary(staged, ServerDir + QStringLiteral("a.dll"));
    ASSERT_FALSE(copy.Path.isEmpty()) << copy.Error.toStdString();
    qint64 size = 0;
    // FileMd5Hex returns the digest and fills size, and the journal entry records both for the
    // temporary copy.
    const QByteArray digest = FileMd5Hex(copy.Path, size);
    QString error;
    // The entry holds the temporary file's path relative to ServerDir, the target name, the size
    // and the digest.
    ASSERT_TRUE(WriteInstallJournal(
        InstallJournalPath(ServerDir),
        {TJournalEntry{copy.Path.mid(ServerDir.size()), QStringLiteral("a.dll"), size, digest}},
        error));

    // Opening the window is all it takes to finish the journaled install.
    const auto form = CreateForm();

    // After start-up the target holds the new content, and both the temporary copy and the journal
    // are gone.
    EXPECT_EQ(InstalledContent(QStringLiteral("a.dll")), QByteArray("nuovo"));
    EXPECT_FALSE(QFile::exists(copy.Path));
    EXPECT_FALSE(QFile::exists(InstallJournalPath(ServerDir)));
    // The log counts one file installed and none already in place, and the failure message prints
    // every log line.
    EXPECT_TRUE(LogContains(*form, QStringLiteral("Installazione interrotta completata su \"") +
                                       ServerDir +
                                       QStringLiteral("\": 1 file installati, 0 lo erano già.")))
        << LogTexts(*form).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(form->actEseguiCopiaRiserva->isEnabled());
}

TEST_F(FormStartTest, ABlankUpdateFolderLeavesTheReadDisabled)
{
    // Empty, zero, blank and all-zero values must all count as no update folder.
    for (const char* value : {"", "0", "   ", "000"}) {
        // Each pass writes the update folder key with the case's value into ServerDir's
        // configuration and opens a fresh window.
        WriteConfiguration(ServerDir,
                           {QStringLiteral("CartellaAggiornamenti=") + QLatin1String(value)});
        const auto form = CreateForm();
        // Instead of the path line, the log holds a single line pointing at KvrConfigurazione.ini.
        EXPECT_EQ(LogTexts(*form),
                  QStringList{QStringLiteral(
                      "Impostazioni non definite, controllare KvrConfigurazione.ini")})
            << value;
        EXPECT_FALSE(form->actLeggiSito->isEnabled()) << value;
        // The file is there, so the backup and the list stay available.
        EXPECT_TRUE(form->actEseguiCopiaRiserva->isEnabled()) << value;
        EXPECT_TRUE(form->actElencoFile->isEnabled()) << value;
    }
}

TEST_F(FormStartTest, TheRemoteFolderIsShownAfterItsSecondColonAndShowsTheSyncButton)
{
    // Each case gives the configured RemoteServerDir, the log line expected before the
    // configuration path, and whether the sync controls show; a:b:c shows c, remoto:cartella has
    // only one colon so nothing follows the second, 000 has no colon and shows empty, and only the
    // empty value logs no line and hides the controls.
    const struct
    {
        const char* Value;
        const char* Shown; // nullptr: no line
        bool SyncVisible;
    } cases[] = {
        {"remoto:cartella", "RemoteServerDir=", true},
        {"a:b:c", "RemoteServerDir=c", true},
        {"000", "RemoteServerDir=", true},
        {"", nullptr, false},
    };
    for (const auto& c : cases) {
        // The program folder's configuration also carries the server folder and the update URL, so
        // the load succeeds and the path line always follows the RemoteServerDir line.
        WriteConfiguration(ProgramFolder(),
                           {QStringLiteral("KVRLauncher_ServerDir=") + ServerDir,
                            QStringLiteral("UrlServerAggiornamenti=") + Server.BaseUrl(),
                            QStringLiteral("RemoteServerDir=") + QLatin1String(c.Value)});
        const auto form = CreateForm();
        QStringList expected;
        if (c.Shown != nullptr)
            expected << QLatin1String(c.Shown);
        expected << ServerDir + QStringLiteral("KvrConfigurazione.ini");
        EXPECT_EQ(LogTexts(*form), expected) << c.Value;
        // The state keeps the whole configured value; only the logged text is cut after the second
        // colon.
        EXPECT_EQ(form->State.RemoteServerDir, QLatin1String(c.Value));
        EXPECT_EQ(form->actSyncRemoteServerDir->isVisible(), c.SyncVisible) << c.Value;
        EXPECT_EQ(form->btnSyncRemotServerDir->isVisibleTo(form.get()), c.SyncVisible) << c.Value;
    }
}

TEST_F(FormStartTest, ActionsCarryTheirCaptionsShortcutsHintsAndImages)
{
    const auto form = CreateForm();
    const struct
    {
        QAction* Action;
        const char* Caption;
        QKeySequence Shortcut;
        const char* HintStart;
    } cases[] = {
        {form->actLeggiSito, "Leggi  F5", QKeySequence(Qt::Key_F5),
         "Legge l'elenco degli aggiornamenti disponibili"},
        {form->actEseguiUpdate, "Esegui  F7", QKeySequence(Qt::Key_F7), "Esegue l'aggiornamento"},
        {form->actChiudi, "Chiudi  F10", QKeySequence(Qt::Key_F10), "Chiudi  F10"},
        {form->actEseguiUnFile,
         "Esegui un file",
         {},
         "Esegue l'aggiornamento solo del file selezionato"},
        {form->actEseguiCopiaRiserva,
         "Copia di riserva",
         {},
         "Esegue una copia di riserva degli attuali programmi"},
        {form->actElencoFile,
         "Elenco file",
         {},
         "Aggiorna l'elenco dei file con data e ora disponibili. \nServe per velocizzare"},
        {form->actOpenServerDir, "", {}, "Apre la cartella"},
        {form->actOpenLocalDir, "", {}, "Apre la cartella"},
        {form->actSyncRemoteServerDir,
         "",
         {},
         "Esegue un \"sync\" tra ServerDir e RemoteServerDir.\n"},
    };
    // Each action must carry its caption, its shortcut, a tooltip that begins with the given text
    // and an icon; startsWith means only the opening of a longer hint has to match.
    for (const auto& c : cases) {
        const std::string name = c.Action->objectName().toStdString();
        EXPECT_EQ(c.Action->text(), QString::fromUtf8(c.Caption)) << name;
        EXPECT_EQ(c.Action->shortcut(), c.Shortcut) << name;
        EXPECT_TRUE(c.Action->toolTip().startsWith(QString::fromUtf8(c.HintStart))) << name;
        EXPECT_FALSE(c.Action->icon().isNull()) << name;
    }
    // The toolbar holds exactly these six actions in this order, so the open-folder and sync
    // actions are not on it.
    QStringList buttons;
    for (QAction* action : form->ToolBar1->actions()) {
        buttons << action->objectName();
        const QWidget* button = form->ToolBar1->widgetForAction(action);
        // widgetForAction gives the tool button showing the action, and every button must be 99 by
        // 48.
        EXPECT_EQ(button->size(), QSize(99, 48)) << action->objectName().toStdString();
    }
    EXPECT_EQ(buttons,
              (QStringList{QStringLiteral("actLeggiSito"), QStringLiteral("actEseguiCopiaRiserva"),
                           QStringLiteral("actEseguiUpdate"), QStringLiteral("actEseguiUnFile"),
                           QStringLiteral("actElencoFile"), QStringLiteral("actChiudi")}));
    EXPECT_EQ(form->ToolBar1->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

TEST_F(FormStartTest, AbilitaAzioniSetsTheReadAndBothRunActionsTogether)
{
    const auto form = CreateForm();
    // Going on, off and on again checks that each call sets all three actions to the given value.
    for (const bool enabled : {true, false, true}) {
        form->AbilitaAzioni(enabled);
        for (const QAction* action :
             {form->actLeggiSito, form->actEseguiUpdate, form->actEseguiUnFile})
            EXPECT_EQ(action->isEnabled(), enabled) << action->objectName().toStdString();
        // The backup action is outside the group and stays enabled whatever the argument.
        EXPECT_TRUE(form->actEseguiCopiaRiserva->isEnabled());
    }
}

TEST_F(FormStartTest, TwoWindowsGetDifferentStagingFoldersUnderTheTemporaryFolder)
{
    const auto first = CreateForm();
    const auto second = CreateForm();
    // At least eight upper-case hex digits after the LZ or UPD prefix.
    const QRegularExpression suffix(QStringLiteral("^[0-9A-F]{8,}$"));
    for (const TFormCovastroPalvorex* form : {first.get(), second.get()}) {
        const QString lz = form->Workflow().StagingFolders().Compressed;
        const QString upd = form->Workflow().StagingFolders().Decompressed;
        ASSERT_TRUE(lz.startsWith(StagingParent() + QStringLiteral("/LZ"))) << lz.toStdString();
        ASSERT_TRUE(upd.startsWith(StagingParent() + QStringLiteral("/UPD"))) << upd.toStdString();
        // The offsets 3 and 4 skip the separator plus LZ or UPD, so both folders of a window must
        // share one suffix, as LZ0001AAAA and UPD0001AAAA share 0001AAAA.
        EXPECT_TRUE(suffix.match(lz.mid(StagingParent().size() + 3)).hasMatch())
            << lz.toStdString();
        EXPECT_EQ(lz.mid(StagingParent().size() + 3), upd.mid(StagingParent().size() + 4));
        // Named only: the run creates them.
        EXPECT_FALSE(QFileInfo::exists(lz));
    }
    // Two windows in one process must each get their own suffix.
    EXPECT_NE(first->Workflow().StagingFolders().Compressed,
              second->Workflow().StagingFolders().Compressed);
    EXPECT_NE(first->Workflow().StagingFolders().Decompressed,
              second->Workflow().StagingFolders().Decompressed);
}

TEST_F(FormStartTest, StartingRemovesStagingLeftoversOlderThanThirtyDays)
{
    // Leftovers sit under tmp/Palvorex/Covastro, in folders named like the staging folders.
    const QString old =
        Folder.WriteFile(QStringLiteral("tmp/Palvorex/Covastro/LZ0001AAAA/x.gzip"), "x");
    const QString recent =
        Folder.WriteFile(QStringLiteral("tmp/Palvorex/Covastro/UPD0002BBBB/y.dll"), "y");
    // Subtracting 31 and 29 from Now() places one file just past the thirty-day limit and one just
    // inside it.
    ASSERT_TRUE(PlatformSetFileLastWriteTime(old, Now() - 31));
    ASSERT_TRUE(PlatformSetFileLastWriteTime(recent, Now() - 29));
    const auto form = CreateForm();
    // Only the older file is removed at start-up; whether its folder also goes is not checked.
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(recent));
}

TEST_F(FormStartTest, TheStatoCellsOfNewAndUpdatedRowsAreColoured)
{
    const auto form = CreateForm();
    // Rows go straight into the window's memory table, and the grid's model shows them without a
    // read.
    TMemTable& table = form->State.tblElenco;
    // The Nuovo rows get one red and the Aggiornare rows another, with or without the done suffix;
    // the match is case-sensitive, so nuovo and Ok keep the grid's own background.
    const struct
    {
        const char* Stato;
        QColor Colour; // invalid: the grid's own
    } cases[] = {
        {"Nuovo", QColor(0xEE, 0x66, 0x66)},
        {"Nuovo, fatto", QColor(0xEE, 0x66, 0x66)},
        {"Aggiornare", QColor(0xEE, 0x99, 0x66)},
        {"Aggiornare, fatto", QColor(0xEE, 0x99, 0x66)},
        {"Ok", QColor()},
        {"nuovo", QColor()},
    };
    // Append, SetValue and Post add one row per case in case order, so row i of the model is case
    // i.
    for (const auto& c : cases) {
        table.Append();
        table.SetValue(UpdateRow::NomeFile, QStringLiteral("file.dll"));
        table.SetValue(UpdateRow::Stato, QLatin1String(c.Stato));
        table.Post();
    }
    const TMemTableModel* model = form->gridElenco->MemTableModel();
    const int stato = model->ColumnOfField(UpdateRow::Stato);
    const int nome = model->ColumnOfField(UpdateRow::NomeFile);
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const QVariant colour = model->index(row, stato).data(Qt::BackgroundRole);
        EXPECT_EQ(colour.value<QColor>(), cases[row].Colour) << cases[row].Stato;
        // Only the Stato column is coloured; the name column has no background at all.
        EXPECT_FALSE(model->index(row, nome).data(Qt::BackgroundRole).isValid());
    }
}

TEST_F(FormStartTest, TheSelectedRowKeepsTheSelectionColours)
{
    const auto form = CreateForm();
    TMemTable& table = form->State.tblElenco;
    // Two rows in the same coloured state, so the only difference between them is the selection.
    for (const char* stato : {"Nuovo", "Nuovo"}) {
        table.Append();
        table.SetValue(UpdateRow::NomeFile, QStringLiteral("file.dll"));
        table.SetValue(UpdateRow::Stato, QLatin1String(stato));
        table.Post();
    }
    // The grid is shown and events are processed so it lays out and paints before the viewport is
    // grabbed.
    form->ShowGrid(true);
    form->show();
    form->gridElenco->selectRow(0);
    QCoreApplication::processEvents();
    const int stato = form->gridElenco->MemTableModel()->ColumnOfField(UpdateRow::Stato);
    // Grabbing the viewport gives the painted cells, so the checked colour is what the user
    // actually sees.
    const QImage image = form->gridElenco->viewport()->grab().toImage();
    const auto centreOf = [&](int row) {
        const QRect cell =
            form->gridElenco->visualRect(form->gridElenco->model()->index(row, stato));
        // Off the frame lines of the current row and away from the text.
        return image.pixelColor(cell.right() - 3, cell.center().y());
    };
    // The selected row paints the highlight colour over its state colour, while the unselected row
    // keeps the Nuovo red.
    EXPECT_EQ(centreOf(0),
              form->gridElenco->palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(centreOf(1), QColor(0xEE, 0x66, 0x66));
}

TEST_F(FormStartTest, TheProgressShowsTheFileAndHidesAtTheEnd)
{
    const auto form = CreateForm();
    form->show();
    // ShowProgress takes the current row, the total and the file name; the bar shows the first two
    // and the label shows the name.
    form->ShowProgress(2, 5, QStringLiteral("sub\\a.dll"));
    EXPECT_TRUE(form->pbAvanzamento->isVisible());
    EXPECT_EQ(form->pbAvanzamento->value(), 2);
    EXPECT_EQ(form->pbAvanzamento->maximum(), 5);
    EXPECT_TRUE(form->lblAvanzamento->text().contains(QStringLiteral("sub\\a.dll")));
    // A zero total hides both the bar and the label.
    form->ShowProgress(0, 0, QString());
    EXPECT_FALSE(form->pbAvanzamento->isVisible());
    EXPECT_FALSE(form->lblAvanzamento->isVisible());
}

TEST_F(FormStartTest, TheProgressAddsTheBytesAndForgetsThemAtTheEnd)
{
    // Italian format settings give the decimal comma in 1,0 kB.
    const TScopedFormatSettings italian;
    const auto form = CreateForm();
    form->show();
    form->ShowProgress(2, 5, QStringLiteral("sub\\a.dll"));
    // Bytes reported during a file switch the bar's range to the byte counts and add them to the
    // label, while the format keeps the row count as 3/5, one past the current index 2.
    ReportDownloadProgress(250, 1000);
    EXPECT_EQ(form->lblAvanzamento->text(), QStringLiteral("sub\\a.dll \u2014 250 B di 1,0 kB"));
    EXPECT_EQ(form->pbAvanzamento->maximum(), 1000);
    EXPECT_EQ(form->pbAvanzamento->value(), 250);
    EXPECT_EQ(form->pbAvanzamento->format(), QStringLiteral("3/5 \u00B7 %p%"));

    form->ShowProgress(0, 0, QString());
    EXPECT_FALSE(form->lblAvanzamento->isVisible());
    // The next run starts from its rows alone.
    form->ShowProgress(0, 4, QStringLiteral("b.dll"));
    EXPECT_EQ(form->lblAvanzamento->text(), QStringLiteral("b.dll"));
    EXPECT_EQ(form->pbAvanzamento->maximum(), 4);
    EXPECT_EQ(form->pbAvanzamento->format(), QStringLiteral("%p%"));
}

TEST_F(FormStartTest, TheCloseActionStopsARunAndClosesTheWindow)
{
    const auto form = CreateForm();
    form->show();
    ASSERT_TRUE(form->isVisible());
    // Closing asks the workflow to stop before the window hides.
    form->actChiudi->trigger();
    EXPECT_TRUE(form->Workflow().StopRequested());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FormStartTest, TheLogFileIsCreatedOnFirstUseWithTheWindowsFirstLine)
{
    const auto form = CreateForm();
    const TLogFile* log = form->GetLog();
    ASSERT_NE(log, nullptr);
    // GetLog returns the same log object on every call.
    EXPECT_EQ(form->GetLog(), log);
    form->Log(QStringLiteral("riga di prova"));
    // Appends go to a folder of the year beside the named file.
    const QFileInfo named(log->FileName());
    // Searching subfolders for the file name finds the appended file in its year folder.
    QDirIterator files(named.path(), {named.fileName()}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(files.hasNext()) << log->FileName().toStdString();
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    // The first line of a new log names the window class.
    EXPECT_TRUE(text.contains(QStringLiteral("TFormCovastroPalvorex "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("riga di prova")));
}

TEST_F(FormStartTest, TheShortcutKeysReachTheActionsOfTheWindow)
{
    const auto form = CreateForm();
    form->show();
    // The window must be active for its shortcut keys to reach the actions.
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    int reads = 0;
    // Counts read triggers; once the action is disabled, F5 must not trigger it.
    QObject::connect(form->actLeggiSito, &QAction::triggered, [&] { ++reads; });
    form->actLeggiSito->setEnabled(false);
    QTest::keyClick(form.get(), Qt::Key_F5);
    EXPECT_EQ(reads, 0);
    // F10 both stops the workflow and hides the window, as the close action does.
    QTest::keyClick(form.get(), Qt::Key_F10);
    EXPECT_TRUE(form->Workflow().StopRequested());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FormStartTest, TheListActionRewritesTheAvailableFilesListAndSaysSo)
{
    // An installed file gives the list something to contain.
    InstalledFile(QStringLiteral("Covastro.exe"), "programma", January);
    const auto form = CreateForm();
    form->actElencoFile->trigger();
    EXPECT_TRUE(LogContains(*form, QStringLiteral("Aggiornamento elenco file (") + ServerDir +
                                       QStringLiteral(") in corso...")));
    EXPECT_TRUE(LogContains(*form, QStringLiteral("Creato file \"") + ServerDir +
                                       QStringLiteral("ElencoFileDisponibili.txt\"")));
    EXPECT_TRUE(QFile::exists(ServerDir + QStringLiteral("ElencoFileDisponibili.txt")));
    // The action stays enabled after the list has been written.
    EXPECT_TRUE(form->actElencoFile->isEnabled());
}

// LANGUAGE=en: captions, column titles, states and log lines come from the English catalogue,
// while the stored states stay the Italian keys the run tests.
TEST_F(FormStartTest, WithLanguageEnglishTheWindowSpeaksEnglish)
{
    const TScopedLanguage english(QStringLiteral("en"));
    // Removing the configuration gives a known log line to compare in English.
    QFile::remove(ServerDir + QStringLiteral("KvrConfigurazione.ini"));
    const auto form = CreateForm();
    EXPECT_EQ(form->actLeggiSito->text(), QStringLiteral("Read  F5"));
    EXPECT_EQ(form->actEseguiCopiaRiserva->text(), QStringLiteral("Backup copy"));
    EXPECT_EQ(LogTexts(*form), QStringList{QStringLiteral("Configuration file missing or "
                                                          "unreachable. \"") +
                                           ServerDir + QStringLiteral("KvrConfigurazione.ini\"")});
    TMemTable& table = form->State.tblElenco;
    table.Append();
    table.SetValue(UpdateRow::NomeFile, QStringLiteral("file.dll"));
    // The stored state is built from the UpdateState keys, so the table holds the Italian text.
    table.SetValue(UpdateRow::Stato, UpdateState::Nuovo + UpdateState::FattoSuffix);
    table.Post();
    const TMemTableModel* model = form->gridElenco->MemTableModel();
    const int stato = model->ColumnOfField(UpdateRow::Stato);
    EXPECT_EQ(model->headerData(stato, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("State"));
    // The model translates the state for display only: New, done on screen while the table keeps
    // Nuovo, fatto.
    EXPECT_EQ(model->index(0, stato).data().toString(), QStringLiteral("New, done"));
    EXPECT_EQ(table.Text(UpdateRow::Stato), QStringLiteral("Nuovo, fatto"));
}
