/*
 * Tests TFormShowMessage's layout, delay and copy behaviour, and ShowMessageForm. PrepareFor sizes
 * the memo from its line count within MinMemoHeight and MaxMemoHeight and the screen size. The
 * window height and button positions shift by the same amount the memo grows or shrinks.
 * StartDelay disables OK until Timer1 fires. The tests fire the timer by sending it a QTimerEvent
 * directly, so they never wait for it. ShowMessageForm is checked through a hook that receives the
 * prepared form and returns its result.
 */
#include "ui/FormShowMessage.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "UiTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// Large enough that no test text is limited by the screen.
const QSize LargeScreen(1920, 1080);
// The memo height in the design layout; d, the difference from it, moves the window height and the
// buttons.
const int DesignMemoHeight = 81;

// Builds "riga 1" to "riga N" joined by newlines, so the memo holds exactly N lines.
QString Lines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("riga %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

void SendKey(QWidget& target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
}

// Runs the event loop in up to 250 slices of 20 ms, about 5 seconds, so timers can fire. It
// returns quietly on timeout, and the caller's assertion then reports the failure.
template <typename TDone> void WaitUntil(TDone done)
{
    for (int slice = 0; slice < 250 && !done(); ++slice) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Answers the window of the next ShowMessageForm with the hook's own steps.
class TShowMessageHookScope
{
public:
    // Installs the hook for the scope's lifetime and clears it on destruction.
    explicit TShowMessageHookScope(TShowMessageFormHook hook) { SetShowMessageFormHook(hook); }
    ~TShowMessageHookScope() { SetShowMessageFormHook({}); }
};

} // namespace

TEST(FormShowMessage, MemoHeightFollowsTheLineCountWithinLimits)
{
    struct TCase
    {
        int LineCount;
        int ExpectedMemoHeight; // 0: between the limits, from the font
    };
    const TCase cases[] = {
        {1, TFormShowMessage::MinMemoHeight}, {100, TFormShowMessage::MaxMemoHeight}, {5, 0}};
    for (const TCase& c : cases) {
        TFormShowMessage form;
        form.PrepareFor(Lines(c.LineCount), LargeScreen);
        // For 5 lines the height comes from the font: five line heights plus 1 pixel.
        const int expected = c.ExpectedMemoHeight != 0 ? c.ExpectedMemoHeight
                                                       : form.MemoLineHeight() * c.LineCount + 1;
        SCOPED_TRACE(c.LineCount);
        EXPECT_EQ(form.Memo->height(), expected);
        const int d = expected - DesignMemoHeight;
        // The window grows or shrinks by exactly the memo's change, and both buttons share the
        // same row.
        EXPECT_EQ(form.height(), TFormShowMessage::DesignClientSize.height() + d);
        EXPECT_EQ(form.btnOk->y(), 96 + d);
        EXPECT_EQ(form.btnCopytoClipboard->y(), form.btnOk->y());
    }
}

TEST(FormShowMessage, OneLineMakesTheWindow41PixelsShorter)
{
    TFormShowMessage form;
    form.PrepareFor(QStringLiteral("una riga"), LargeScreen);
    // One line gets the 40-pixel minimum, 41 below the 81-pixel design memo, so the window loses
    // 41 pixels: 128 - 41 = 87.
    EXPECT_EQ(form.Memo->height(), 40);
    EXPECT_EQ(form.height(), 128 - 41);
}

TEST(FormShowMessage, LongLineCountsItsWrappedLines)
{
    TFormShowMessage form;
    // 1500 characters with no breaks wrap into more than ten visual lines, and the memo height is
    // computed from those wrapped lines.
    form.PrepareFor(QString(1500, QLatin1Char('x')), LargeScreen);
    EXPECT_GT(form.MemoLineCount(), 10);
    form.show();
    form.grab().save(QStringLiteral(COVASTRO_BINARY_DIR "/FormShowMessage.png"));
    EXPECT_EQ(form.Memo->height(), form.MemoLineHeight() * form.MemoLineCount() + 1);
    // Every wrapped line fits: the memo has nothing left to scroll.
    EXPECT_EQ(form.Memo->verticalScrollBar()->maximum(), 0);
}

TEST(FormShowMessage, NarrowScreenKeepsTheOkButtonCentred)
{
    TFormShowMessage form;
    form.PrepareFor(QStringLiteral("testo"), QSize(401, 300));
    EXPECT_EQ(form.width(), 401);
    EXPECT_EQ(form.Memo->width(), 401);
    // On a 401-pixel screen the form and memo take the full width, and OK stays centred at 200 -
    // 43 = 157.
    EXPECT_EQ(form.btnOk->x(), 401 / 2 - 87 / 2);
}

TEST(FormShowMessage, LowScreenLimitsTheMemo)
{
    TFormShowMessage form;
    form.PrepareFor(Lines(100), QSize(1024, 300));
    // A 300-pixel screen caps the memo at 300 even for 100 lines.
    EXPECT_EQ(form.Memo->height(), 300);
}

TEST(FormShowMessage, DelayKeepsOkDisabledUntilTheTimerTicksButEscCloses)
{
    TFormShowMessage form;
    form.PrepareFor(QStringLiteral("attendere"), LargeScreen);
    // A 2000 ms delay disables OK and starts Timer1 with that interval.
    form.StartDelay(2000);
    EXPECT_FALSE(form.btnOk->isEnabled());
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 2000);

    form.show();
    SendKey(form, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible()) << "Enter must not close while OK is disabled";
    // A timer event carrying Timer1's own id makes it fire now, as if 2000 ms had passed.
    QTimerEvent tick(form.Timer1->timerId());
    QCoreApplication::sendEvent(form.Timer1, &tick);
    EXPECT_TRUE(form.btnOk->isEnabled());

    form.StartDelay(2000);
    // Escape closes even while OK is still disabled, with mrCancel.
    SendKey(form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrCancel);
}

TEST(FormShowMessage, NoDelayLeavesOkEnabledAndEnterAnswersOk)
{
    TFormShowMessage form;
    form.PrepareFor(QStringLiteral("pronto"), LargeScreen);
    // A zero delay starts no timer, so Enter answers mrOk at once.
    form.StartDelay(0);
    EXPECT_TRUE(form.btnOk->isEnabled());
    EXPECT_FALSE(form.Timer1->isActive());
    form.show();
    SendKey(form, Qt::Key_Return);
    EXPECT_EQ(form.result(), mrOk);
}

TEST(FormShowMessage, CopyButtonCopiesEverythingAndFlashesTheMemo)
{
    TFormShowMessage form;
    // The blank third line checks that the copy keeps the text exactly, empty lines included.
    const QString text = QStringLiteral("prima riga\nseconda riga\n\nquarta");
    form.PrepareFor(text, LargeScreen);
    QGuiApplication::clipboard()->setText(QStringLiteral("prima"));
    form.show();
    form.btnCopytoClipboard->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    // The memo flashes magenta after copying; WaitUntil below checks that it returns to MemoColor
    // by itself.
    EXPECT_EQ(form.Memo->palette().color(QPalette::Base), QColor(Qt::magenta));
    // The colour comes back on its own; wait for it within a generous bound.
    WaitUntil([&] { return form.Memo->palette().color(QPalette::Base) != QColor(Qt::magenta); });
    EXPECT_EQ(form.Memo->palette().color(QPalette::Base), TFormShowMessage::MemoColor);
}

TEST(FormShowMessage, ShowMessageFormPreparesTheWindowAndAnswersItsResult)
{
    QString shown;
    QString caption;
    bool okEnabled = true;
    bool inFront = false;
    // The hook sees the form already prepared, records its state, then ends the delay and clicks
    // OK so the form's result is mrOk.
    TShowMessageHookScope hook([&](TFormShowMessage& form) {
        shown = form.Memo->toPlainText();
        caption = form.windowTitle();
        okEnabled = form.btnOk->isEnabled();
        inFront = form.MettiDavanti;
        form.show();
        QTimerEvent tick(form.Timer1->timerId());
        QCoreApplication::sendEvent(form.Timer1, &tick);
        form.btnOk->click();
        return form.result();
    });
    // The 500 ms delay leaves OK disabled when the hook runs, and the third argument sets
    // MettiDavanti. The window title is the application's display name.
    EXPECT_EQ(ShowMessageForm(QStringLiteral("ciao"), 500, true), mrOk);
    EXPECT_EQ(shown, QStringLiteral("ciao"));
    EXPECT_EQ(caption, QGuiApplication::applicationDisplayName());
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(inFront);
}
