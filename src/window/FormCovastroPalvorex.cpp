/*
 * The update window builds its actions, layout, progress display and placement storage, then posts
 * itself an event so that the settings load after the constructor has returned. Its Show, Log,
 * AskYesNo, grid, progress and action methods put the workflow's reports on the window, and the
 * read, run and backup actions are handed to FWorkflow. State holds the folders the settings
 * resolve, and the log file is created on first use. However the window is closed, the workflow's
 * stop flag is set.
 */
#include "window/FormCovastroPalvorex.h"

#include "base/DebugTrace.h"
#include "base/DpiScale.h"
#include "base/TextUtils.h"
#include "base/Translate.h"
#include "config/ConfigParameters.h"
#include "config/IniFile.h"
#include "files/EliminaFileVecchi.h"
#include "files/KvrDirectory.h"
#include "files/KvrFile.h"
#include "log/LogFile.h"
#include "net/DownloadProgress.h"
#include "ui/ActionExecute.h"
#include "ui/EstensioneAction.h"
#include "ui/EstensioneRigaLog.h"
#include "ui/MessaggiModali.h"
#include "ui/RDBGrid.h"
#include "update/StagingFolders.h"
#include "update/UpdateRow.h"
#include "update/UpdateSettings.h"
#include "window/DMImage24.h"
#include "window/FormStorage.h"
#include "window/RunProgressView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>

namespace {

// The prefix under which the placement storage keeps this window's values.
const QString StoragePath = QStringLiteral("TFormCovastroPalvorex/");
// The client size in unscaled pixels; ScaleForDpi scales it for the default placement.
constexpr int ClientWidth = 624;
constexpr int ClientHeight = 443;
// The age in days passed to EliminaFileVecchi for the staging parent folder.
constexpr double StagingMaxAgeDays = 30;

QString DisplayHint(const QString& hint)
{
    // Tool tips break lines on "\n" alone.
    QString text = hint;
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Four hex digits at least, upper case.
QString Hex4(quint64 value)
{
    // Width 4 pads with zeros but does not cut: 0x1A gives "001A", and 0x12345 gives "12345".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TFormCovastroPalvorex::TFormCovastroPalvorex(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormCovastroPalvorex"));
    setWindowTitle(QStringLiteral("Covastro Palvorex"));
    State.tblElenco.SetFieldDefs(UpdateRowFieldDefs());
    CreateActions();
    CreateLayout();
    CreateProgress();
    CreatePlacementStorage();
    ConnectActions();
    ShowGrid(false);
    AbilitaAzioni(false);
    State.ServerDir.clear();
    State.RemoteServerDir.clear();
    CreateStagingFolders();
    // Posted rather than called, so the settings load from the event loop after construction;
    // event() handles it.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_CARICA_IMPOSTAZIONI)));
}

TFormCovastroPalvorex::~TFormCovastroPalvorex()
{
    // The hook captures this, so it is cleared before the window goes.
    SetDownloadProgressHook({});
    // The log is moved out of FLog before it is destroyed, so FLog is already empty while the
    // destruction runs.
    std::unique_ptr<TLogFile> log = std::move(FLog);
    log.reset();
}

QAction* TFormCovastroPalvorex::CreateAction(const char* name, const QString& caption,
                                             const QString& hint, int image)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    SetHint(action, hint);
    // The int index is cast to TImmagine24, so it must be one of the enum's values.
    action->setIcon(Immagine24(TImmagine24(image), style()));
    addAction(action);
    return action;
}

void TFormCovastroPalvorex::SetHint(QAction* action, const QString& hint)
{
    // An action with no hint gets its caption as its tool tip, and its status tip is then empty.
    action->setToolTip(hint.isEmpty() ? action->text() : DisplayHint(hint));
    action->setStatusTip(DisplayHint(hint));
}

void TFormCovastroPalvorex::CreateActions()
{
    actLeggiSito = CreateAction("actLeggiSito", _("Leggi  F5"),
                                _("Legge l'elenco degli aggiornamenti disponibili"), img24Leggi);
    actLeggiSito->setShortcut(Qt::Key_F5);
    actEseguiUpdate =
        CreateAction("actEseguiUpdate", _("Esegui  F7"), _("Esegue l'aggiornamento"), img24Esegui);
    actEseguiUpdate->setShortcut(Qt::Key_F7);
    actChiudi = CreateAction("actChiudi", _("Chiudi  F10"), QString(), img24Chiudi);
    actChiudi->setShortcut(Qt::Key_F10);
    actEseguiUnFile =
        CreateAction("actEseguiUnFile", _("Esegui un file"),
                     _("Esegue l'aggiornamento solo del file selezionato"), img24Esegui);
    actEseguiCopiaRiserva =
        CreateAction("actEseguiCopiaRiserva", _("Copia di riserva"),
                     _("Esegue una copia di riserva degli attuali programmi"), img24CopiaRiserva);
    actElencoFile = CreateAction("actElencoFile", _("Elenco file"), QString(), img24ElencoFile);
    // The folder buttons have no caption, only the icon and the hint.
    actOpenServerDir =
        CreateAction("actOpenServerDir", QString(), _("Apre la cartella"), img24ApriCartella);
    actOpenLocalDir =
        CreateAction("actOpenLocalDir", QString(), _("Apre la cartella"), img24ApriCartella);
    actSyncRemoteServerDir =
        CreateAction("actSyncRemoteServerDir", QString(), QString(), img24Sync);
    // Shown once the settings name a remote folder.
    actSyncRemoteServerDir->setVisible(false);
}

void TFormCovastroPalvorex::ConnectActions()
{
    SetOnExecute(actLeggiSito, [this](QAction*) { FWorkflow.LeggiSito(); });
    SetOnExecute(actEseguiUpdate, [this](QAction*) { FWorkflow.EseguiAggiornamento(modoTutti); });
    SetOnExecute(actEseguiUnFile, [this](QAction*) { FWorkflow.EseguiAggiornamento(modoSingolo); });
    SetOnExecute(actEseguiCopiaRiserva, [this](QAction*) { FWorkflow.EseguiCopiaRiserva(); });
    SetOnExecute(actChiudi, [this](QAction*) { actChiudiExecute(); });
    // The file manager gets the share's local folder: it cannot open "//server/share/".
    SetOnExecute(actOpenServerDir, [this](QAction*) {
        // When ServerDir did not resolve, the path from the edit box is opened instead.
        OpenFolder(State.ServerDir.isEmpty() ? edtServerDir->text() : State.ServerDir);
    });
    SetOnExecute(actOpenLocalDir, [this](QAction*) { OpenFolder(edtLocalDir->text()); });
    ConnectRemoteActions();
    // The long operations guard themselves against a second start while they run.
    for (QAction* action : {actElencoFile, actEseguiCopiaRiserva, actSyncRemoteServerDir})
        new TEstensioneAction(action);
}

void TFormCovastroPalvorex::CreatePlacementStorage()
{
    FormStorage = new TFormStorage(this, StoragePath);
    new TEstensioneJvFormStorage(FormStorage);
    FormStorage->AddStoredValue({QStringLiteral("PanelDiSotto.Height"),
                                 [this] { return PanelDiSottoHeight(); },
                                 [this](int height) { SetPanelDiSottoHeight(height); }});
    // The default placement passed to RestoreFormPlacement is the scaled client size, centred on
    // the available area of the screen.
    QRect centred(QPoint(0, 0), QSize(ScaleForDpi(ClientWidth), ScaleForDpi(ClientHeight)));
    if (const QScreen* screen = this->screen())
        centred.moveCenter(screen->availableGeometry().center());
    FormStorage->RestoreFormPlacement(centred);
}

void TFormCovastroPalvorex::CreateProgress()
{
    FProgress = std::make_unique<TRunProgressView>(*lblAvanzamento, *pbAvanzamento);
    // Byte counts of downloads reach the progress view through the download progress hook, which
    // the destructor clears.
    SetDownloadProgressHook(
        [this](qint64 received, qint64 total) { FProgress->ShowBytes(received, total); });
}

void TFormCovastroPalvorex::CreateStagingFolders()
{
    // The suffix is at least eight hex digits: four from a random number below 65535 and at least
    // four from the window id, for example "0A3F" followed by "01C2".
    const QString suffix =
        Hex4(QRandomGenerator::global()->bounded(65535)) + Hex4(quint64(winId()));
    FWorkflow.SetStagingFolders(StagingFoldersFor(suffix));
    EliminaFileVecchi(StagingParentFolder(), QString(), true, StagingMaxAgeDays, true, -1);
}

int TFormCovastroPalvorex::PanelDiSottoHeight() const
{
    return PanelDiSotto->height();
}

void TFormCovastroPalvorex::SetPanelDiSottoHeight(int height)
{
    // total is at least height + 1, so the top pane keeps at least one pixel; with a 300-pixel
    // splitter and 120 stored, the sizes become 180 and 120.
    const int total = qMax(Splitter1->height(), height + 1);
    Splitter1->setSizes({total - height, height});
}

bool TFormCovastroPalvorex::event(QEvent* event)
{
    // The posted settings event is handled here and is not passed on to QMainWindow.
    if (event->type() == QEvent::Type(WM_CARICA_IMPOSTAZIONI)) {
        CaricaImpostazioni();
        return true;
    }
    return QMainWindow::event(event);
}

void TFormCovastroPalvorex::closeEvent(QCloseEvent* event)
{
    // A run in progress stops at its next test, however the window is closed.
    FWorkflow.FermaTutto();
    FormStorage->SaveFormPlacement();
    QMainWindow::closeEvent(event);
}

void TFormCovastroPalvorex::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The tool bar lays its buttons out again for the new width.
    ToolBar1->updateGeometry();
    // A tool bar without a layout gets only the geometry update.
    if (ToolBar1->layout() != nullptr)
        ToolBar1->layout()->invalidate();
}

void TFormCovastroPalvorex::actChiudiExecute()
{
    FWorkflow.FermaTutto();
    // Pending events are processed before closing, so a run that calls ProcessMessages can see the
    // stop flag; closeEvent sets the flag again.
    QCoreApplication::processEvents();
    close();
}

void TFormCovastroPalvorex::OpenFolder(const QString& folder)
{
    // Whatever the shell open answers is only written to the trace.
    const QString answer = TKvrDirectory::ShellExecuteOpen(folder);
    DebugTrace(QStringLiteral("> ") + answer);
}

TLogFile* TFormCovastroPalvorex::GetLog()
{
    // The log is made on first use, connected to the network folder, and started with a line
    // giving the window class, the computer and the executable version.
    if (!FLog) {
        FLog = std::make_unique<TLogFile>(true);
        FLog->ConnettiCartellaDiRete();
        FLog->Log(QString::fromLatin1(metaObject()->className()) + QLatin1Char(' ') +
                  FLog->InfoComputer() + QLatin1Char(' ') + FLog->InfoVersioneExe());
    }
    return FLog.get();
}

bool TFormCovastroPalvorex::ConfigurationPresent(const QString& configuration)
{
    // An empty ServerDir would name a file of the current folder instead.
    if (!State.ServerDir.isEmpty() && TKvrFile::Exists(configuration))
        return true;
    // Without the configuration, the backup and list actions are disabled; the read and run
    // actions are not touched here.
    actEseguiCopiaRiserva->setEnabled(false);
    actElencoFile->setEnabled(false);
    // A share that is not mounted is the reason, and saying so tells what to do.
    const QString shareProblem = State.ServerDir.isEmpty() ? ServerDirProblem() : QString();
    const QString text = !shareProblem.isEmpty()
                             ? shareProblem
                             : _("File di configurazione mancante o non raggiungibile. \"") +
                                   configuration + QLatin1Char('"');
    // The text goes to both the log file and the window, log first, as ShowAndLog does.
    Log(text);
    Show(text);
    return false;
}

bool TFormCovastroPalvorex::UpdateFolderDefined(const QString& configuration)
{
    State.CartellaAggiornamenti = ReadProfileString(configuration, ConfigurationSection,
                                                    QStringLiteral("CartellaAggiornamenti"));
    edtCartellaAggiornamenti->setText(State.CartellaAggiornamenti);
    // A value that IsBlankOrZero accepts leaves the update folder undefined, and only the window
    // is told, not the log file.
    if (!IsBlankOrZero(State.CartellaAggiornamenti))
        return true;
    Show(_("Impostazioni non definite, controllare KvrConfigurazione.ini"));
    return false;
}

void TFormCovastroPalvorex::LoadRemoteServerDir()
{
    State.RemoteServerDir = GetParameterConfiguration(QStringLiteral("RemoteServerDir"), QString());
    if (!State.RemoteServerDir.isEmpty()) {
        // Only what TextAfter leaves past two ':' marks is shown, not the whole setting.
        Show(QStringLiteral("RemoteServerDir=") +
             TextAfter(TextAfter(State.RemoteServerDir, QLatin1Char(':')), QLatin1Char(':')));
    }
}

void TFormCovastroPalvorex::CaricaImpostazioni()
{
    // A share the connection step has yet to mount has no local folder before the log exists.
    if (!ServerDirProblem().isEmpty())
        GetLog();
    State.ServerDir = GetServerDir(false);
    State.LocalDir = GetLocalDir(State.ServerDir, false);
    edtServerDir->setText(GetConfiguredServerDir(false));
    edtLocalDir->setText(State.LocalDir);
    // The file name is appended to ServerDir as it stands; an empty ServerDir is caught by
    // ConfigurationPresent.
    const QString configuration = State.ServerDir + ConfigurationFileName;
    bool ok = ConfigurationPresent(configuration);
    DebugTrace(configuration);
    // UpdateFolderDefined runs only when the configuration is present, so otherwise its edit box
    // stays untouched.
    ok = ok && UpdateFolderDefined(configuration);
    if (!ok)
        return;
    // The workflow gets its source only after both checks have passed, and recovery of an
    // interrupted installation follows at once.
    FWorkflow.SetSource({ConfiguredUpdateServerBaseUrl(), State.CartellaAggiornamenti});
    FWorkflow.RecoverInterruptedInstall();
    LoadRemoteServerDir();
    Show(configuration);
    actLeggiSito->setEnabled(true);
    actEseguiCopiaRiserva->setEnabled(true);
    actSyncRemoteServerDir->setVisible(!IsBlank(State.RemoteServerDir));
}

void TFormCovastroPalvorex::Show(const QString& text)
{
    AggiungiRigaLog(this, text, orlMostraData | orlMostraOra);
}

void TFormCovastroPalvorex::Log(const QString& text)
{
    GetLog()->Log(text);
}

bool TFormCovastroPalvorex::AskYesNo(const QString& text)
{
    return DomandaSiNo(this, text);
}

void TFormCovastroPalvorex::Warn(const QString& text)
{
    MessaggioAvviso(this, text);
}

void TFormCovastroPalvorex::AbilitaAzioni(bool enabled)
{
    // The backup and list actions are not among these; the settings load enables them, and a
    // missing configuration disables them.
    for (QAction* action : {actEseguiUpdate, actEseguiUnFile, actLeggiSito})
        action->setEnabled(enabled);
}

void TFormCovastroPalvorex::EnableReadAction()
{
    // After a read, the read action is enabled even when the run actions stay off.
    actLeggiSito->setEnabled(true);
}

void TFormCovastroPalvorex::ShowGrid(bool visible)
{
    gridElenco->setVisible(visible);
}

void TFormCovastroPalvorex::RepaintGrid()
{
    gridElenco->viewport()->update();
}

void TFormCovastroPalvorex::SetPublication(const QString& date, const QString& note)
{
    edtDataPubblicazione->setText(date);
    edtNote->setText(note);
}

void TFormCovastroPalvorex::ShowProgress(int done, int total, const QString& name)
{
    FProgress->ShowRow(done, total, name);
}

void TFormCovastroPalvorex::ProcessMessages()
{
    // Pending events run here, in the middle of an operation, so a close click during a run is
    // handled then.
    QCoreApplication::processEvents();
}

void TFormCovastroPalvorex::ExecuteListAction()
{
    // Triggering the action goes through all its connected handlers, including the guard that
    // TEstensioneAction adds.
    actElencoFile->trigger();
}
