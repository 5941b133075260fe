// How the main window is laid out: panels, grid, log list and tool bar.
#include "window/FormCovastroPalvorex.h"

#include "base/DpiScale.h"
#include "base/Translate.h"
#include "ui/EstensioneRDBgrid.h"
#include "ui/MemTableModel.h"
#include "ui/RDBGrid.h"
#include "update/UpdateRow.h"
#include "window/DMImage24.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Layout sizes are in design pixels. All of them except ToolBarMinimumFontPixels go through
// ScaleForDpi before use.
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
constexpr int ToolBarMinimumFontPixels = 9;

const QColor StatoNuovoColour(0xEE, 0x66, 0x66);
const QColor StatoAggiornareColour(0xEE, 0x99, 0x66);

// Read-only, borderless and out of the tab order, on the button face like the panels.
QLineEdit* ReadOnlyEdit(const char* name, QWidget* parent)
{
    // The "?" shows until something writes real text into the edit.
    auto* edit = new QLineEdit(QStringLiteral("?"), parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setFocusPolicy(Qt::NoFocus);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edit->setPalette(palette);
    return edit;
}

QToolButton* FlatButton(QAction* action, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setDefaultAction(action);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The tool bar's font, made smaller where this desktop's font would cut a caption short.
QFont ToolBarFont(const QList<QAction*>& actions)
{
    QFont font(QStringLiteral("Segoe UI"));
    // Each caption gets the button's width less 8 design pixels, scaled like the button itself.
    const int room = ScaleForDpi(ToolButtonWidth - 8);
    // The font shrinks one pixel at a time from the scaled design size and stops at the first size
    // where every caption fits. At scale 1 it tries 13, 12, ... 9 pixels against 91 pixels of
    // room. If nothing fits, the font is left at 9, because the last setPixelSize before the loop
    // ends used that value.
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

} // namespace

// Only the first character decides, and the test is case-sensitive. A lowercase "n", an empty
// string or any other letter returns an empty QVariant, which sets no colour of its own.
QVariant StatoBackground(const QString& stato)
{
    if (stato.startsWith(QLatin1Char('N')))
        return StatoNuovoColour;
    if (stato.startsWith(QLatin1Char('A')))
        return StatoAggiornareColour;
    return {};
}

// Builds the upper pane (header, a grid that takes the spare height, then the folder rows) and the
// lower log pane into a vertical splitter. The window font is set first, so the row height that
// CreateGridPanel measures from the grid's font metrics uses it.
void TFormCovastroPalvorex::CreateLayout()
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(ScaleForDpi(FontPixels));
    setFont(font);
    auto* pnlSopraSplitter = new QWidget(this);
    pnlSopraSplitter->setObjectName(QStringLiteral("pnlSopraSplitter"));
    auto* upper = new QVBoxLayout(pnlSopraSplitter);
    upper->setContentsMargins(0, 0, 0, 0);
    upper->setSpacing(0);
    upper->addWidget(CreateHeaderPanel());
    upper->addWidget(CreateGridPanel(), 1);
    upper->addWidget(CreateFolderPanel());

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(ScaleForDpi(SplitterWidth));
    // Neither pane can be dragged down to nothing.
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setStyleSheet(QStringLiteral("QSplitter::handle { background: grey; }"));
    Splitter1->addWidget(pnlSopraSplitter);
    Splitter1->addWidget(CreatePanelDiSotto());
    // With stretch 1 against 0, a window resize goes to the upper pane and the lower pane keeps
    // its height.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // The lower pane starts at 88 pixels at scale 1.
    SetPanelDiSottoHeight(ScaleForDpi(PanelDiSottoDesignHeight));
    setCentralWidget(Splitter1);
}

QWidget* TFormCovastroPalvorex::CreateHeaderPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlIntestazione"));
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
    // The picture spans both rows of column 0. Folder and publication label/edit pairs fill row 0.
    // The notes edit spans columns 1 to 4 of row 1, and the folder edit gets twice the spare width
    // of the date edit.
    grid->addWidget(picture, 0, 0, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(new QLabel(_("Cartella "), panel), 0, 1);
    grid->addWidget(edtCartellaAggiornamenti, 0, 2);
    grid->addWidget(new QLabel(_("Pubblicazione"), panel), 0, 3);
    grid->addWidget(edtDataPubblicazione, 0, 4);
    grid->addWidget(edtNote, 1, 1, 1, 4);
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
    // This is the same table the workflow was built with, so rows it fills appear here.
    gridElenco->SetDataSet(&State.tblElenco);
    // A column with DisplayWidth 0 or less is still captioned but hidden. Only visible columns get
    // a width.
    for (const TUpdateRowColumn& column : UpdateRowColumns()) {
        gridElenco->MemTableModel()->SetCaption(column.Field, _(column.Caption));
        gridElenco->SetFieldVisible(column.Field, column.DisplayWidth > 0);
        if (column.DisplayWidth > 0)
            gridElenco->SetDisplayWidth(column.Field, column.DisplayWidth);
    }
    // Stato cells show text from StatoDisplayText, while ApplyStatoColours still tests the raw
    // stored value.
    gridElenco->MemTableModel()->SetCellText(UpdateRow::Stato, StatoDisplayText);
    gridElenco->setShowGrid(true);
    // The row height is the font height plus the scaled padding. A font 14 pixels high gives
    // 19-pixel rows at scale 1.
    const int rowHeight = gridElenco->fontMetrics().height() + ScaleForDpi(RowPadding);
    gridElenco->verticalHeader()->setMinimumSectionSize(rowHeight);
    gridElenco->verticalHeader()->setDefaultSectionSize(rowHeight);
    gridElenco->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QPalette palette = gridElenco->palette();
    // The active highlight colours are copied into the inactive group, so the selected row stays
    // marked after focus leaves the grid.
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
            // The Stato field is looked up on every call. A missing field (negative index) or any
            // other column gets no colour.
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
    // This needs actSyncRemoteServerDir to exist already; the sync button's visibility is then
    // kept in step with it below.
    btnSyncRemotServerDir = FlatButton(actSyncRemoteServerDir, panel);
    btnSyncRemotServerDir->setObjectName(QStringLiteral("btnSyncRemotServerDir"));
    btnSyncRemotServerDir->setIconSize(QSize(ScaleForDpi(ImageSide), ScaleForDpi(ImageSide)));
    // A button follows its action's visibility only inside a tool bar.
    btnSyncRemotServerDir->setVisible(actSyncRemoteServerDir->isVisible());
    // QAction::changed also fires when visibility changes, so hiding or showing the sync action
    // hides or shows this button.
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
    // The sync button spans both folder rows in column 3. Column 2, which holds the edits, takes
    // all spare width.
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
    lbLog->setFocusPolicy(Qt::ClickFocus);
    lblAvanzamento = new QLabel(PanelDiSotto);
    lblAvanzamento->setObjectName(QStringLiteral("lblAvanzamento"));
    pbAvanzamento = new QProgressBar(PanelDiSotto);
    pbAvanzamento->setObjectName(QStringLiteral("pbAvanzamento"));
    auto* progress = new QHBoxLayout;
    progress->setContentsMargins(4, 2, 4, 2);
    progress->addWidget(lblAvanzamento, 1);
    progress->addWidget(pbAvanzamento, 1);
    // TRunProgressView shows these two while a run has rows (total above 0) and hides them
    // otherwise.
    lblAvanzamento->hide();
    pbAvanzamento->hide();
    // CreateToolBar parents the tool bar to PanelDiSotto, so PanelDiSotto must be assigned before
    // this call.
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
    // This order is the order of the buttons on the bar.
    const QList<QAction*> actions{actLeggiSito,    actEseguiCopiaRiserva, actEseguiUpdate,
                                  actEseguiUnFile, actElencoFile,         actChiudi};
    // One font is measured against all six captions, so every button uses the largest size at
    // which the longest caption fits.
    const QFont font = ToolBarFont(actions);
    ToolBar1->setFont(font);
    for (QAction* action : actions) {
        ToolBar1->addAction(action);
        // The button exists only after addAction. Fixing its size gives every button the same
        // width whatever its caption.
        QWidget* button = ToolBar1->widgetForAction(action);
        button->setFixedSize(ScaleForDpi(ToolButtonWidth), ScaleForDpi(ToolButtonHeight));
        button->setFont(font);
    }
}
