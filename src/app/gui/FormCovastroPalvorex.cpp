/*
 * Builds and drives the updater's main window: a header with the publication's folder, date and
 * note, the list grid coloured by Stato, the ServerDir/LocalDir panel and, below a splitter, the
 * log, the progress bar and the tool bar. The constructor creates the actions first, then the
 * layout that uses them, then placement storage and connections, and leaves the run actions
 * disabled. It posts WM_CARICA_IMPOSTAZIONI so that CaricaImpostazioni loads the settings once the
 * event loop runs. The actions hand their work to FWorkflow, which shares State with the window,
 * and the window's Show, Log, AskYesNo, ShowProgress and similar methods report back to the user.
 */
#include "app/gui/FormCovastroPalvorex.h"

#include "app/UpdateRow.h"
#include "app/gui/DMImage24.h"
#include "app/gui/FormStorage.h"
#include "config/ConfigParameters.h"
#include "config/IniFile.h"
#include "log/DebugTrace.h"
#include "log/LogFile.h"
#include "ui/ActionExecute.h"
#include "ui/EstensioneAction.h"
#include "ui/EstensioneRDBgrid.h"
#include "ui/EstensioneRigaLog.h"
#include "ui/MemTableModel.h"
#include "ui/MessaggiModali.h"
#include "ui/RDBGrid.h"
#include "util/DpiScale.h"
#include "util/EliminaFileVecchi.h"
#include "util/KvrDirectory.h"
#include "util/KvrFile.h"
#include "util/TextUtils.h"
#include "util/Translate.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Prefix under which the form storage keeps this window's placement and the bottom panel's height.
const QString StoragePath = QStringLiteral("TFormCovastroPalvorex/");
// Design client size, scaled by ScaleForDpi and centred on the screen to form the rectangle given
// to RestoreFormPlacement.
constexpr int ClientWidth = 624;
constexpr int ClientHeight = 443;
// The heights, widths and font sizes below are design pixels, passed through ScaleForDpi where
// used.
constexpr int HeaderHeight = 99;
constexpr int FolderPanelHeight = 49;
constexpr int PanelDiSottoDesignHeight = 88;
constexpr int SplitterWidth = 4;
constexpr int ToolButtonWidth = 99;
constexpr int ToolButtonHeight = 48;
constexpr int ToolBarFontPixels = 13;
constexpr int FontPixels = 11;
constexpr int ImageSide = 24;
constexpr int HeaderImageSide = 64;
constexpr int RowPadding = 5;
// Not scaled: the tool bar font never shrinks below this many pixels.
constexpr int ToolBarMinimumFontPixels = 9;
// Age limit given to EliminaFileVecchi for the staging parent folder at start-up.
constexpr double StagingMaxAgeDays = 30;

// Backgrounds of the Stato cell for rows starting with "N" and with "A" respectively.
const QColor StatoNuovoColour(0xEE, 0x66, 0x66);
const QColor StatoAggiornareColour(0xEE, 0x99, 0x66);

QString DisplayHint(const QString& hint)
{
    // Tool tips break lines on "\n" alone.
    QString text = hint;
    // A hint written with "\r\n" would otherwise show a stray character or a doubled break.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Read-only, borderless and out of the tab order, on the button face like the panels.
QLineEdit* ReadOnlyEdit(const char* name, QWidget* parent)
{
    // Shows "?" until CaricaImpostazioni or SetPublication fills it.
    auto* edit = new QLineEdit(QStringLiteral("?"), parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setFocusPolicy(Qt::NoFocus);
    QPalette palette = edit->palette();
    // The base colour takes the button colour, so the field blends with its panel.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edit->setPalette(palette);
    return edit;
}

QToolButton* FlatButton(QAction* action, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setDefaultAction(action);
    // No focus, so clicking the button leaves focus where it was, for example on the grid's
    // selected row.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The tool bar's font, made smaller where this desktop's font would cut a caption short.
QFont ToolBarFont(const QList<QAction*>& actions)
{
    // Tries pixel sizes from the scaled design size downward and stops at the first size where
    // every caption fits the button width less 8 pixels. If no size fits, the font stays at the
    // minimum; if the scaled start is already below the minimum, the loop never runs and the font
    // keeps its default size.
    QFont font(QStringLiteral("Segoe UI"));
    const int room = ScaleForDpi(ToolButtonWidth - 8);
    for (int pixels = ScaleForDpi(ToolBarFontPixels); pixels >= ToolBarMinimumFontPixels;
         --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        const bool fits = std::all_of(actions.cbegin(), actions.cend(), [&](const QAction* a) {
            return metrics.horizontalAdvance(a->text()) <= room;
        });
        if (fits)
            break;
    }
    return font;
}

// Four hex digits at least, upper case.
QString Hex4(quint64 value)
{
    // The width is a minimum only: 0x1A gives "001A", while a value above 0xFFFF gives more
    // digits.
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Any Stato not starting with "N" or "A" gets an invalid QVariant, leaving the cell's default
// background.
QVariant StatoBackground(const QString& stato)
{
    if (stato.startsWith(QLatin1Char('N')))
        return StatoNuovoColour;
    if (stato.startsWith(QLatin1Char('A')))
        return StatoAggiornareColour;
    return {};
}

TFormCovastroPalvorex::TFormCovastroPalvorex(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormCovastroPalvorex"));
    setWindowTitle(QStringLiteral("Covastro Palvorex"));
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(ScaleForDpi(FontPixels));
    setFont(font);
    // The field definitions must be in place before CreateLayout binds the grid to the table.
    State.tblElenco.SetFieldDefs(UpdateRowFieldDefs());
    // Created before the layout, since the folder panel and the tool bar use the actions.
    CreateActions();
    CreateLayout();
    // Comes after the layout, because the stored value reads and sets the splitter's sizes.
    CreatePlacementStorage();
    ConnectActions();
    // Grid hidden and run and read actions disabled until the settings load and a list is read.
    ShowGrid(false);
    AbilitaAzioni(false);
    // Left empty so that ConfigurationPresent fails if the settings never load.
    State.ServerDir.clear();
    State.RemoteServerDir.clear();
    // Needs winId(), which makes the window native if it is not already.
    CreateStagingFolders();
    // Posted rather than called, so the settings load only after construction has returned and the
    // event loop is running.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_CARICA_IMPOSTAZIONI)));
}

TFormCovastroPalvorex::~TFormCovastroPalvorex()
{
    // Moves the log out of FLog and destroys it here, so FLog is already null while the log is
    // torn down.
    std::unique_ptr<TLogFile> log = std::move(FLog);
    log.reset();
}

QAction* TFormCovastroPalvorex::CreateAction(const char* name, const QString& caption,
                                             const QString& hint, int image)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    SetHint(action, hint);
    action->setIcon(Immagine24(TImmagine24(image), style()));
    // Adding the action to the window lets its shortcut work whether or not any visible widget
    // carries it.
    addAction(action);
    return action;
}

void TFormCovastroPalvorex::SetHint(QAction* action, const QString& hint)
{
    // The tool tip falls back to the caption when there is no hint; the status tip stays empty in
    // that case.
    action->setToolTip(hint.isEmpty() ? action->text() : DisplayHint(hint));
    action->setStatusTip(DisplayHint(hint));
}

void TFormCovastroPalvorex::CreateActions()
{
    // The caption carries the shortcut key after two spaces, and the shortcut itself is set on the
    // next line.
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
    // Icon-only buttons: no caption, just the hint.
    actOpenServerDir =
        CreateAction("actOpenServerDir", QString(), _("Apre la cartella"), img24ApriCartella);
    actOpenLocalDir =
        CreateAction("actOpenLocalDir", QString(), _("Apre la cartella"), img24ApriCartella);
    actSyncRemoteServerDir =
        CreateAction("actSyncRemoteServerDir", QString(), QString(), img24Sync);
    // Shown once the settings name a remote folder.
    actSyncRemoteServerDir->setVisible(false);
}

void TFormCovastroPalvorex::CreateLayout()
{
    auto* pnlSopraSplitter = new QWidget(this);
    pnlSopraSplitter->setObjectName(QStringLiteral("pnlSopraSplitter"));
    auto* upper = new QVBoxLayout(pnlSopraSplitter);
    upper->setContentsMargins(0, 0, 0, 0);
    upper->setSpacing(0);
    upper->addWidget(CreateHeaderPanel());
    upper->addWidget(CreateGridPanel(), 1);
    upper->addWidget(CreateFolderPanel());

    // The upper pane holds header, grid and folder panel; the lower pane holds the log, the
    // progress bar and the tool bar.
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(ScaleForDpi(SplitterWidth));
    // Neither pane can be dragged down to nothing.
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setStyleSheet(QStringLiteral("QSplitter::handle { background: grey; }"));
    Splitter1->addWidget(pnlSopraSplitter);
    Splitter1->addWidget(CreatePanelDiSotto());
    // When the window is resized, the extra height goes to the upper pane and the bottom panel
    // keeps its height.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // At this point the splitter may still have no real height; SetPanelDiSottoHeight copes with
    // that.
    SetPanelDiSottoHeight(ScaleForDpi(PanelDiSottoDesignHeight));
    setCentralWidget(Splitter1);
}

QWidget* TFormCovastroPalvorex::CreateHeaderPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlIntestazione"));
    // Fixed height, so only the grid in the upper pane grows.
    panel->setFixedHeight(ScaleForDpi(HeaderHeight));
    auto* picture = new QLabel(panel);
    picture->setObjectName(QStringLiteral("imgIntestazione"));
    const int side = ScaleForDpi(HeaderImageSide);
    // Style icons are small; the picture is drawn at the panel's size all the same.
    picture->setPixmap(Immagine24(img24Intestazione, style())
                           .pixmap(side, side)
                           .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setFixedSize(side, side);
    edtCartellaAggiornamenti = ReadOnlyEdit("edtCartellaAggiornamenti", panel);
    edtDataPubblicazione = ReadOnlyEdit("edtDataPubblicazione", panel);
    edtNote = ReadOnlyEdit("edtNote", panel);
    auto* grid = new QGridLayout(panel);
    // The picture spans both header rows in column 0, and the note spans columns 1 to 4 of the
    // second row.
    grid->addWidget(picture, 0, 0, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(new QLabel(_("Cartella "), panel), 0, 1);
    grid->addWidget(edtCartellaAggiornamenti, 0, 2);
    grid->addWidget(new QLabel(_("Pubblicazione"), panel), 0, 3);
    grid->addWidget(edtDataPubblicazione, 0, 4);
    grid->addWidget(edtNote, 1, 1, 1, 4);
    // The folder field gets twice the spare width of the date field.
    grid->setColumnStretch(2, 2);
    grid->setColumnStretch(4, 1);
    return panel;
}

QWidget* TFormCovastroPalvorex::CreateGridPanel()
{
    // The grid is hidden until a list is read; its place keeps the space meanwhile.
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlGriglia"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    gridElenco = new TrDBGrid(panel);
    gridElenco->setObjectName(QStringLiteral("gridElenco"));
    // The grid shows State.tblElenco, which the workflow fills.
    gridElenco->SetDataSet(&State.tblElenco);
    // Each column gets a translated caption; a column with width 0 is hidden, and the width is set
    // only for visible columns.
    for (const TUpdateRowColumn& column : UpdateRowColumns()) {
        gridElenco->MemTableModel()->SetCaption(column.Field, _(column.Caption));
        gridElenco->SetFieldVisible(column.Field, column.DisplayWidth > 0);
        if (column.DisplayWidth > 0)
            gridElenco->SetDisplayWidth(column.Field, column.DisplayWidth);
    }
    gridElenco->setShowGrid(true);
    // Row height is the font height plus scaled padding, used as both minimum and default so rows
    // never get shorter.
    const int rowHeight = gridElenco->fontMetrics().height() + ScaleForDpi(RowPadding);
    gridElenco->verticalHeader()->setMinimumSectionSize(rowHeight);
    gridElenco->verticalHeader()->setDefaultSectionSize(rowHeight);
    gridElenco->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QPalette palette = gridElenco->palette();
    // The inactive highlight copies the active one, so the selected row stays marked while focus
    // is elsewhere.
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    gridElenco->setPalette(palette);
    new TEstensioneRDBgrid(gridElenco);
    ApplyStatoColours();
    layout->addWidget(gridElenco);
    return panel;
}

void TFormCovastroPalvorex::ApplyStatoColours()
{
    gridElenco->MemTableModel()->SetCellBackground(
        [](const TMemTable& table, int row, int column) -> QVariant {
            // The Stato index is looked up on every call and gives -1 when the field is missing,
            // in which case no cell is coloured; only the Stato column gets colours.
            const int stato = table.FieldIndex(UpdateRow::Stato);
            if (stato < 0 || stato != column)
                return {};
            return StatoBackground(table.ValueAt(row, stato).toString());
        });
}

QWidget* TFormCovastroPalvorex::CreateFolderPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlCartellaServerDir"));
    panel->setFixedHeight(ScaleForDpi(FolderPanelHeight));
    edtServerDir = ReadOnlyEdit("edtServerDir", panel);
    edtLocalDir = ReadOnlyEdit("edtLocalDir", panel);
    btnSyncRemotServerDir = FlatButton(actSyncRemoteServerDir, panel);
    btnSyncRemotServerDir->setObjectName(QStringLiteral("btnSyncRemotServerDir"));
    btnSyncRemotServerDir->setIconSize(QSize(ScaleForDpi(ImageSide), ScaleForDpi(ImageSide)));
    // A button follows its action's visibility only inside a tool bar.
    btnSyncRemotServerDir->setVisible(actSyncRemoteServerDir->isVisible());
    // QAction::changed also fires when visibility changes, so the button follows later calls to
    // setVisible.
    connect(actSyncRemoteServerDir, &QAction::changed, btnSyncRemotServerDir,
            [this] { btnSyncRemotServerDir->setVisible(actSyncRemoteServerDir->isVisible()); });
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 0, 4, 0);
    grid->setVerticalSpacing(0);
    grid->addWidget(new QLabel(QStringLiteral("ServerDir"), panel), 0, 0);
    grid->addWidget(FlatButton(actOpenServerDir, panel), 0, 1);
    grid->addWidget(edtServerDir, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("LocalDir"), panel), 1, 0);
    grid->addWidget(FlatButton(actOpenLocalDir, panel), 1, 1);
    grid->addWidget(edtLocalDir, 1, 2);
    // The sync button spans both rows at the right end.
    grid->addWidget(btnSyncRemotServerDir, 0, 3, 2, 1);
    grid->setColumnStretch(2, 1);
    return panel;
}

QWidget* TFormCovastroPalvorex::CreatePanelDiSotto()
{
    PanelDiSotto = new QWidget(this);
    PanelDiSotto->setObjectName(QStringLiteral("PanelDiSotto"));
    lbLog = new QListWidget(PanelDiSotto);
    lbLog->setObjectName(QStringLiteral("lbLog"));
    lbLog->setFrameShape(QFrame::NoFrame);
    // Click focus only, so Tab does not stop in the log.
    lbLog->setFocusPolicy(Qt::ClickFocus);
    lblAvanzamento = new QLabel(PanelDiSotto);
    lblAvanzamento->setObjectName(QStringLiteral("lblAvanzamento"));
    pbAvanzamento = new QProgressBar(PanelDiSotto);
    pbAvanzamento->setObjectName(QStringLiteral("pbAvanzamento"));
    auto* progress = new QHBoxLayout;
    progress->setContentsMargins(4, 2, 4, 2);
    progress->addWidget(lblAvanzamento, 1);
    progress->addWidget(pbAvanzamento, 1);
    // Hidden until ShowProgress is given a positive total.
    lblAvanzamento->hide();
    pbAvanzamento->hide();
    // Called after PanelDiSotto exists, because the tool bar is created as its child.
    CreateToolBar();
    auto* layout = new QVBoxLayout(PanelDiSotto);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lbLog, 1);
    layout->addLayout(progress);
    layout->addWidget(ToolBar1);
    return PanelDiSotto;
}

void TFormCovastroPalvorex::CreateToolBar()
{
    ToolBar1 = new QToolBar(PanelDiSotto);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(ScaleForDpi(ImageSide), ScaleForDpi(ImageSide)));
    const QList<QAction*> actions{actLeggiSito,    actEseguiCopiaRiserva, actEseguiUpdate,
                                  actEseguiUnFile, actElencoFile,         actChiudi};
    const QFont font = ToolBarFont(actions);
    ToolBar1->setFont(font);
    for (QAction* action : actions) {
        ToolBar1->addAction(action);
        // widgetForAction returns the button the tool bar made; every button gets the same fixed
        // size, which is the width ToolBarFont measured against.
        QWidget* button = ToolBar1->widgetForAction(action);
        button->setFixedSize(ScaleForDpi(ToolButtonWidth), ScaleForDpi(ToolButtonHeight));
        button->setFont(font);
    }
}

void TFormCovastroPalvorex::ConnectActions()
{
    SetOnExecute(actLeggiSito, [this](QAction*) { FWorkflow.LeggiSito(); });
    SetOnExecute(actEseguiUpdate, [this](QAction*) {
        // The mode is set before the run, so EseguiAggiornamento can tell the whole list from the
        // selected row.
        State.modoEsecuzione = modoTutti;
        FWorkflow.EseguiAggiornamento();
    });
    SetOnExecute(actEseguiUnFile, [this](QAction*) {
        State.modoEsecuzione = modoSingolo;
        FWorkflow.EseguiAggiornamento();
    });
    SetOnExecute(actEseguiCopiaRiserva, [this](QAction*) { FWorkflow.EseguiCopiaRiserva(); });
    SetOnExecute(actChiudi, [this](QAction*) { actChiudiExecute(); });
    SetOnExecute(actOpenServerDir, [this](QAction*) { OpenFolder(edtServerDir); });
    SetOnExecute(actOpenLocalDir, [this](QAction*) { OpenFolder(edtLocalDir); });
    ConnectRemoteActions();
    // The long operations guard themselves against a second start while they run.
    for (QAction* action : {actElencoFile, actEseguiCopiaRiserva, actSyncRemoteServerDir})
        new TEstensioneAction(action);
}

void TFormCovastroPalvorex::CreatePlacementStorage()
{
    FormStorage = new TFormStorage(this, StoragePath);
    new TEstensioneJvFormStorage(FormStorage);
    // The bottom panel's height is stored and restored through the getter and setter pair.
    FormStorage->AddStoredValue({QStringLiteral("PanelDiSotto.Height"),
                                 [this] { return PanelDiSottoHeight(); },
                                 [this](int height) { SetPanelDiSottoHeight(height); }});
    // Design size scaled for the screen, centred on the available area of the window's screen when
    // there is one.
    QRect centred(QPoint(0, 0), QSize(ScaleForDpi(ClientWidth), ScaleForDpi(ClientHeight)));
    if (const QScreen* screen = this->screen())
        centred.moveCenter(screen->availableGeometry().center());
    FormStorage->RestoreFormPlacement(centred);
}

void TFormCovastroPalvorex::CreateStagingFolders()
{
    // Suffix of a random value below 65535 plus the window id, each in at least four hex digits:
    // for example 0x1A2B and id 0x3C give "1A2B003C". This makes two windows started together
    // unlikely to share staging folders.
    const QString suffix =
        Hex4(QRandomGenerator::global()->bounded(65535)) + Hex4(quint64(winId()));
    const TStagingFolders folders = StagingFoldersFor(suffix);
    State.CartellaPalvorexUPDLZ = folders.Compressed;
    State.CartellaPalvorexUPD = folders.Decompressed;
    // Clears old entries from the staging parent, with StagingMaxAgeDays as the age limit.
    EliminaFileVecchi(StagingParentFolder(), QString(), true, StagingMaxAgeDays, true, -1);
}

int TFormCovastroPalvorex::PanelDiSottoHeight() const
{
    return PanelDiSotto->height();
}

void TFormCovastroPalvorex::SetPanelDiSottoHeight(int height)
{
    // The upper pane gets the rest, and the total is at least height + 1, so the upper pane never
    // drops below 1. For example, a splitter still 0 high and a height of 88 give the sizes {1,
    // 88}.
    const int total = qMax(Splitter1->height(), height + 1);
    Splitter1->setSizes({total - height, height});
}

bool TFormCovastroPalvorex::event(QEvent* event)
{
    // The event posted by the constructor; it is consumed here and not passed to QMainWindow.
    if (event->type() == QEvent::Type(WM_CARICA_IMPOSTAZIONI)) {
        CaricaImpostazioni();
        return true;
    }
    return QMainWindow::event(event);
}

void TFormCovastroPalvorex::closeEvent(QCloseEvent* event)
{
    // A run in progress stops at its next test, however the window is closed.
    State.FermaTutto = true;
    // Placement is saved on every close, including the one from actChiudi.
    FormStorage->SaveFormPlacement();
    QMainWindow::closeEvent(event);
}

void TFormCovastroPalvorex::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The tool bar lays its buttons out again for the new width.
    ToolBar1->updateGeometry();
    // The layout may not exist yet, so it is invalidated only when present.
    if (ToolBar1->layout() != nullptr)
        ToolBar1->layout()->invalidate();
}

void TFormCovastroPalvorex::actChiudiExecute()
{
    // The flag is set and events are processed, so a loop waiting in ProcessMessages sees it
    // before the window closes.
    State.FermaTutto = true;
    QCoreApplication::processEvents();
    close();
}

void TFormCovastroPalvorex::OpenFolder(const QLineEdit* edit)
{
    // The edit's text serves as the folder path, and the shell's answer goes to the debug trace.
    const QString answer = TKvrDirectory::ShellExecuteOpen(edit->text());
    DebugTrace(QStringLiteral("> ") + answer);
}

TLogFile* TFormCovastroPalvorex::GetLog()
{
    // Created on first use: it connects the network folder and writes a first line with the class
    // name, computer and program version.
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
    // On failure, the backup and list actions are disabled and the message is both logged and
    // shown.
    actEseguiCopiaRiserva->setEnabled(false);
    actElencoFile->setEnabled(false);
    const QString text = _("File di configurazione mancante o non raggiungibile. \"") +
                         configuration + QLatin1Char('"');
    Log(text);
    Show(text);
    return false;
}

bool TFormCovastroPalvorex::UpdateFolderDefined(const QString& configuration)
{
    // Shown in the header even when blank, so the user can see what was read.
    State.CartellaAggiornamenti = ReadProfileString(configuration, ConfigurationSection,
                                                    QStringLiteral("CartellaAggiornamenti"));
    edtCartellaAggiornamenti->setText(State.CartellaAggiornamenti);
    // A blank or zero value counts as not defined.
    if (!IsBlankOrZero(State.CartellaAggiornamenti))
        return true;
    Show(_("Impostazioni non definite, controllare KvrConfigurazione.ini"));
    return false;
}

void TFormCovastroPalvorex::LoadRemoteServerDir()
{
    // The default is empty, which keeps the sync button hidden at the end of CaricaImpostazioni.
    State.RemoteServerDir = GetParameterConfiguration(QStringLiteral("RemoteServerDir"), QString());
    if (!State.RemoteServerDir.isEmpty()) {
        Show(QStringLiteral("RemoteServerDir=") +
             TextAfter(TextAfter(State.RemoteServerDir, QLatin1Char(':')), QLatin1Char(':')));
    }
}

void TFormCovastroPalvorex::CaricaImpostazioni()
{
    // ServerDir comes first, because LocalDir is derived from it.
    State.ServerDir = GetServerDir(false);
    State.LocalDir = GetLocalDir(State.ServerDir, false);
    edtServerDir->setText(State.ServerDir);
    edtLocalDir->setText(State.LocalDir);
    // ServerDir is expected to end in "/", so the file name is simply appended.
    const QString configuration = State.ServerDir + ConfigurationFileName;
    bool ok = ConfigurationPresent(configuration);
    DebugTrace(configuration);
    // Short-circuit: the update folder is read only when the configuration file is present.
    ok = ok && UpdateFolderDefined(configuration);
    // On any failure, the actions disabled by the constructor stay disabled.
    if (!ok)
        return;
    State.UpdateServerBaseUrl = ConfiguredUpdateServerBaseUrl();
    LoadRemoteServerDir();
    Show(configuration);
    // Only reading and backup are enabled here; the run actions stay disabled.
    actLeggiSito->setEnabled(true);
    actEseguiCopiaRiserva->setEnabled(true);
    actSyncRemoteServerDir->setVisible(!IsBlank(State.RemoteServerDir));
}

void TFormCovastroPalvorex::Show(const QString& text)
{
    // Lines go to the log list with date and time; Log writes to the log file instead.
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
    // The read action is switched together with the two run actions.
    for (QAction* action : {actEseguiUpdate, actEseguiUnFile, actLeggiSito})
        action->setEnabled(enabled);
}

void TFormCovastroPalvorex::EnableReadAction()
{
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
    // A total of 0 or less hides the label and the bar, which ends the progress display.
    const bool visible = total > 0;
    lblAvanzamento->setVisible(visible);
    pbAvanzamento->setVisible(visible);
    if (!visible)
        return;
    // The range is reset on every call, so the total may change from call to call.
    pbAvanzamento->setRange(0, total);
    pbAvanzamento->setValue(done);
    lblAvanzamento->setText(name);
}

void TFormCovastroPalvorex::ProcessMessages()
{
    // Lets the window repaint and take clicks, including Chiudi's stop flag, during long loops.
    QCoreApplication::processEvents();
}

void TFormCovastroPalvorex::ExecuteListAction()
{
    // Runs the action as if it were clicked, through whatever it is connected to.
    actElencoFile->trigger();
}
