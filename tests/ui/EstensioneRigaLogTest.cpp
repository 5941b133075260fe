/*
 * Tests AggiungiRigaLog and the TEstensioneRigaLog it attaches to a window's log list.
 * AggiungiRigaLog finds the list by its object name and adds the line, with an optional date and
 * time prefix. It copies the newest line into the list's tooltip. On the first line it creates a
 * single extension, which bolds the newest row, scrolls to the bottom, shows a double-clicked line
 * through the message form and copies the selected row on Ctrl+C. Helpers send synthetic mouse and
 * key events straight to the list, and TShowMessageCapture records the texts the form would show
 * instead of opening it.
 */
#include "ui/EstensioneRigaLog.h"
#include "ui/FormShowMessage.h"
#include "ui/GuiHooks.h"
#include "ui/RigaLogDelegate.h"

#include "base/DpiScale.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include "UiTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// With both options the prefix is day, abbreviated month and time followed by two spaces, as in
// "05-mar 09:15:02  Lettura completata".
const SetOfOpzioniRigaLog DataOra = orlMostraData | orlMostraOra;

// A window with a borderless log list, as the main window has.
struct TFinestraConLog
{
    // The list must be named "lbLog": AggiungiRigaLog receives only the window and looks the list
    // up by that name.
    TFinestraConLog()
    {
        lbLog = new QListWidget(&Window);
        lbLog->setObjectName(QStringLiteral("lbLog"));
        lbLog->setFrameShape(QFrame::NoFrame);
        Window.resize(400, 200);
        // The list fills the top 100 of the window's 200 pixels, so some tests can double-click on
        // empty viewport below the rows.
        lbLog->setGeometry(0, 0, 400, 100);
    }

    void Aggiungi(const QString& text, SetOfOpzioniRigaLog options = {})
    {
        // Passes the window, not the list, as the production callers do.
        AggiungiRigaLog(&Window, text, options);
    }

    QWidget Window;
    QListWidget* lbLog = nullptr;
};

// While alive, routes every message form to a hook that records the memo text and answers mrOk at
// once, so no modal window blocks the test.
class TShowMessageCapture
{
public:
    TShowMessageCapture()
    {
        SetShowMessageFormHook([this](TFormShowMessage& form) {
            Shown << form.Memo->toPlainText();
            return mrOk;
        });
    }
    // Clears the hook on destruction so it never outlives the captured this pointer.
    ~TShowMessageCapture() { SetShowMessageFormHook({}); }
    QStringList Shown;
};

// The point is in viewport coordinates. On release no button is still held, so the buttons state
// is NoButton there.
void SendMouse(QListWidget* list, QEvent::Type type, const QPoint& at)
{
    QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers synchronously, so selection and double-click effects are visible as soon
    // as this returns.
    QCoreApplication::sendEvent(list->viewport(), &event);
}

// Press, release and double-click, as a real double-click arrives.
void DoubleClickAt(QListWidget* list, const QPoint& at)
{
    // The press selects the row under the point before the double-click event arrives, which is
    // what makes a selected line available to be shown.
    SendMouse(list, QEvent::MouseButtonPress, at);
    SendMouse(list, QEvent::MouseButtonRelease, at);
    SendMouse(list, QEvent::MouseButtonDblClick, at);
    SendMouse(list, QEvent::MouseButtonRelease, at);
}

void DoubleClickRow(QListWidget* list, int row)
{
    // The centre of the row's visual rectangle is already in viewport coordinates, as SendMouse
    // expects.
    DoubleClickAt(list, list->visualItemRect(list->item(row)).center());
}

void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers)
{
    // Only a KeyPress is sent, to the list itself; the copy must happen on the press.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(target, &press);
}

// The list scrolls once the window processes its messages.
int FirstVisibleRow(QListWidget* list)
{
    // Flushes posted events first, because the scroll to the newest row takes effect only once
    // they are processed. Without this the top row would still read 0.
    QCoreApplication::sendPostedEvents();
    // The row at the viewport's top-left corner is the first visible one; -1 means no row is
    // there.
    return list->indexAt(QPoint(2, 2)).row();
}

} // namespace

TEST(EstensioneRigaLog, LineCarriesDateAndTimePrefixAndBecomesTheHint)
{
    // The Italian format settings give the lowercase month abbreviation "mar".
    TScopedFormatSettings italian;
    // A fixed clock makes the prefix predictable: 5 March, 09:15:02.
    TScopedClock clock(EncodeDateTime(2024, 3, 5, 9, 15, 2));
    TFinestraConLog f;
    f.Aggiungi(QStringLiteral("Lettura completata"), DataOra);
    ASSERT_EQ(f.lbLog->count(), 1);
    EXPECT_EQ(f.lbLog->item(0)->text(), QStringLiteral("05-mar 09:15:02  Lettura completata"));
    EXPECT_EQ(f.lbLog->toolTip(), f.lbLog->item(0)->text());

    // An empty text adds no row and leaves the tooltip on the previous line.
    f.Aggiungi(QString(), DataOra);
    EXPECT_EQ(f.lbLog->count(), 1);
    EXPECT_EQ(f.lbLog->toolTip(), QStringLiteral("05-mar 09:15:02  Lettura completata"));

    // Without options the line is stored exactly as given.
    f.Aggiungi(QStringLiteral("senza prefisso"));
    EXPECT_EQ(f.lbLog->item(1)->text(), QStringLiteral("senza prefisso"));
}

// Both a window with no lbLog child and one whose lbLog is a QLabel trace the same message, naming
// the window's class. A null window traces nothing, for both AggiungiRigaLog and
// AggiungiRigaListBox.
TEST(EstensioneRigaLog, WindowWithoutLogListTracesItsClass)
{
    struct TCase
    {
        const char* Name;
        bool Label; // a child named lbLog that is no list
    };
    for (const TCase& c : {TCase{"nessuna", false}, TCase{"etichetta", true}}) {
        SCOPED_TRACE(c.Name);
        QWidget window;
        if (c.Label)
            (new QLabel(&window))->setObjectName(QStringLiteral("lbLog"));
        TTraceCapture trace;
        AggiungiRigaLog(&window, QStringLiteral("testo"), DataOra);
        EXPECT_EQ(trace.Lines(),
                  QStringList{QStringLiteral(
                      "In questa form \"QWidget\" non c'è alcuna ListBox di nome \"lbLog\"")});
    }
    TTraceCapture trace;
    AggiungiRigaLog(nullptr, QStringLiteral("testo"), DataOra);
    AggiungiRigaListBox(nullptr, QStringLiteral("testo"), DataOra);
    EXPECT_TRUE(trace.Lines().isEmpty());
}

// Three lines still yield one extension, a child of the list. Its name is the list's name plus
// "_TEstensioneRigaLog", it points back at the list, it is active, and it traces its creation
// once.
TEST(EstensioneRigaLog, FirstLineCreatesTheOnlyExtension)
{
    TFinestraConLog f;
    TTraceCapture trace;
    for (int i = 0; i < 3; ++i)
        f.Aggiungi(QStringLiteral("riga %1").arg(i));
    const auto extensions = f.lbLog->findChildren<TEstensioneRigaLog*>();
    ASSERT_EQ(extensions.size(), 1);
    EXPECT_EQ(extensions.first()->objectName(), QStringLiteral("lbLog_TEstensioneRigaLog"));
    EXPECT_EQ(extensions.first()->FlbLog, f.lbLog);
    EXPECT_TRUE(extensions.first()->Attiva());
    EXPECT_EQ(trace.Lines(), QStringList{QStringLiteral(
                                 "Creato \"lbLog_TEstensioneRigaLog\"  per QWidget.lbLog")});
}

// The list's own itemDoubleClicked handler is connected before any line is added. The extension
// then exists but stays inactive and traces nothing. A double-click runs only the list's handler
// and shows no message.
TEST(EstensioneRigaLog, ListWithItsOwnDoubleClickKeepsItsBehaviour)
{
    TFinestraConLog f;
    int ownClicks = 0;
    QObject::connect(f.lbLog, &QListWidget::itemDoubleClicked, f.lbLog,
                     [&](QListWidgetItem*) { ++ownClicks; });
    TShowMessageCapture shown;
    TTraceCapture trace;
    f.Aggiungi(QStringLiteral("uno"));
    f.Aggiungi(QStringLiteral("due"));
    const auto extensions = f.lbLog->findChildren<TEstensioneRigaLog*>();
    ASSERT_EQ(extensions.size(), 1);
    EXPECT_FALSE(extensions.first()->Attiva());
    EXPECT_TRUE(trace.Lines().isEmpty());
    f.Window.show();
    DoubleClickRow(f.lbLog, 0);
    EXPECT_TRUE(shown.Shown.isEmpty());
    EXPECT_EQ(ownClicks, 1);
}

TEST(EstensioneRigaLog, OnlyTheNewestRowIsBold)
{
    TFinestraConLog f;
    for (int i = 0; i < 4; ++i)
        f.Aggiungi(QStringLiteral("riga %1").arg(i));
    // Asks the delegate's RowFont for each row, with the list font as base, and collects the rows
    // it makes bold.
    auto boldRows = [&] {
        QList<int> rows;
        const QFont base = f.lbLog->font();
        for (int row = 0; row < f.lbLog->count(); ++row) {
            const QModelIndex index = f.lbLog->model()->index(row, 0);
            if (TRigaLogDelegate::RowFont(base, index).bold())
                rows << row;
        }
        return rows;
    };
    EXPECT_EQ(boldRows(), QList<int>{3});
    f.Aggiungi(QStringLiteral("riga 4"));
    // Adding a line moves the bold mark from row 3 to the new row 4.
    EXPECT_EQ(boldRows(), QList<int>{4});
    f.Window.show();
    f.lbLog->setCurrentRow(1);
    // Saves a picture of the list, with row 1 selected, for visual checks; nothing is asserted on
    // it.
    f.Window.grab().save(QStringLiteral(COVASTRO_BINARY_DIR "/lbLog.png"));
}

// AltezzaRiga is the font height plus 1 at 96 dpi, scaled by density/96 with rounding up of
// halves. For example, a plain height of 15 gives (45 + 1) / 2 = 23 at 144 dpi. Segoe UI gets 2
// extra pixels at 96 dpi and 3 at 144 dpi.
TEST(EstensioneRigaLog, RowHeightComesFromTheFontScaledToTheDensity)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    const int plain = QFontMetrics(font).height() + 1;
    QFont segoe(QStringLiteral("Segoe UI"));
    segoe.setPixelSize(11);
    const int segoePlain = QFontMetrics(segoe).height() + 1;
    struct TCase
    {
        int Density;
        int Expected;
        int ExpectedSegoe;
    };
    const TCase cases[] = {
        {96, plain, segoePlain + 2},
        {144, (plain * 3 + 1) / 2, (segoePlain * 3 + 1) / 2 + 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Density);
        // The provider captures the loop's case by reference, so it answers that case's density.
        SetScreenDensityProvider([&] { return c.Density; });
        EXPECT_EQ(TEstensioneRigaLog::AltezzaRiga(font), c.Expected);
        EXPECT_EQ(TEstensioneRigaLog::AltezzaRiga(segoe), c.ExpectedSegoe);
    }
    // Reinstalls the GUI hooks so the density provider set above, which refers to a loop variable,
    // is not left in place.
    InstallGuiHooks();
}

TEST(EstensioneRigaLog, NewLineScrollsToTheBottom)
{
    TFinestraConLog f;
    // Sets the viewport height from the row height so the visible row count holds for any font.
    const int rowHeight = TEstensioneRigaLog::AltezzaRiga(f.lbLog->font());
    // Seven whole rows fit, and part of an eighth.
    f.lbLog->setFixedHeight(7 * rowHeight + rowHeight / 2);
    f.Window.show();
    for (int i = 0; i < 5; ++i)
        f.Aggiungi(QStringLiteral("riga %1").arg(i));
    EXPECT_EQ(FirstVisibleRow(f.lbLog), 0) << "lines that all fit are not scrolled";
    for (int i = 5; i < 20; ++i)
        f.Aggiungi(QStringLiteral("riga %1").arg(i));
    // With 20 rows and 7 whole rows visible, scrolling to the bottom leaves rows 13 to 19 in full
    // view: 20 - 7 = 13. The message prints the sizes needed to diagnose a mismatch.
    EXPECT_EQ(FirstVisibleRow(f.lbLog), 13)
        << "row " << f.lbLog->sizeHintForRow(0) << " of " << rowHeight << ", viewport "
        << f.lbLog->viewport()->height() << ", scroll max "
        << f.lbLog->verticalScrollBar()->maximum();
}

TEST(EstensioneRigaLog, DoubleClickShowsTheLineCutToAThousandCharacters)
{
    TFinestraConLog f;
    // A line of exactly 1000 characters is shown whole. The 1500-character line is cut to its
    // first 1000 characters plus "...".
    const QString thousand(1000, QLatin1Char('a'));
    const QString longer = thousand + QString(500, QLatin1Char('b'));
    f.Aggiungi(longer);
    f.Aggiungi(thousand);
    f.Window.show();
    TShowMessageCapture shown;
    DoubleClickRow(f.lbLog, 0);
    DoubleClickRow(f.lbLog, 1);
    EXPECT_EQ(shown.Shown, (QStringList{thousand + QStringLiteral("..."), thousand}));

    // Below the last row nothing gets selected, so nothing is shown.
    f.lbLog->clearSelection();
    // Two rows occupy only the top of the 100-pixel viewport, so a point 2 pixels above its bottom
    // hits no row.
    DoubleClickAt(f.lbLog, QPoint(5, f.lbLog->viewport()->height() - 2));
    EXPECT_EQ(shown.Shown.size(), 2);
}

// Only Ctrl alone, with a row selected, copies the selected row's text. Extra Shift or Alt, or no
// selection, leaves the clipboard as it was.
TEST(EstensioneRigaLog, CtrlCCopiesTheSelectedRowOnly)
{
    struct TCase
    {
        const char* Name;
        Qt::KeyboardModifiers Modifiers;
        bool Selected;
        bool Copies;
    };
    const TCase cases[] = {
        {"Ctrl", Qt::ControlModifier, true, true},
        {"Ctrl+Shift", Qt::ControlModifier | Qt::ShiftModifier, true, false},
        {"Ctrl+Alt", Qt::ControlModifier | Qt::AltModifier, true, false},
        {"Ctrl senza selezione", Qt::ControlModifier, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFinestraConLog f;
        f.Aggiungi(QStringLiteral("prima"));
        f.Aggiungi(QStringLiteral("seconda"));
        f.Window.show();
        // Row 0 becomes current and selected; clearing the selection then keeps it current but
        // unselected.
        f.lbLog->setCurrentRow(0);
        if (!c.Selected)
            f.lbLog->clearSelection();
        // A known sentinel text shows whether the key press changed the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("invariato"));
        PressKey(f.lbLog, Qt::Key_C, c.Modifiers);
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  c.Copies ? QStringLiteral("prima") : QStringLiteral("invariato"));
    }
}
