/*
 * Builds the message dialog in code at fixed design coordinates. ShowMessageForm creates it and
 * calls PrepareFor, which narrows it to the screen, sets the text and then resizes the memo to the
 * wrapped line count, shifting the buttons and the window by the same amount. StartDelay can keep
 * OK disabled until the timer ticks. A global hook, when set, replaces the modal loop and the form
 * is deleted afterwards.
 */
#include "ui/FormShowMessage.h"

#include "base/DebugTrace.h"
#include "base/Translate.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtMath>

#include <exception>

namespace {

// A function-local static, made on first use; it stays empty until SetShowMessageFormHook sets it.
TShowMessageFormHook& Hook()
{
    static TShowMessageFormHook hook;
    return hook;
}

QFont DesignFont()
{
    // A fixed pixel size, so that the hard-coded geometry matches the text.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    return font;
}

// Lays the paragraph out with the memo's own wrap mode, so the count matches what the memo shows;
// qMax counts an empty paragraph as one line.
int WrappedLineCount(const QString& paragraph, const QFont& font, qreal width)
{
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Each line gets its width before the next is created, which is what makes the text wrap
        // at width.
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return qMax(lines, 1);
}

} // namespace

TFormShowMessage::TFormShowMessage(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FormShowMessage"));
    setWindowTitle(QGuiApplication::applicationDisplayName());
    setFont(DesignFont());
    // Controls are placed before the fixed size is set; later fitting only adds deltas to that
    // layout.
    BuildControls();
    setFixedSize(DesignClientSize);
}

void TFormShowMessage::BuildControls()
{
    BuildMemo();
    BuildButtons();
    BuildTimerAndActions();
}

void TFormShowMessage::BuildMemo()
{
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    // OK sits at y 96, seven pixels below the memo's bottom at 89; FitHeightToText keeps that gap
    // by moving it by the same amount as the memo.
    Memo->setGeometry(2, 8, 509, 81);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setReadOnly(true);
    Memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Always on, so MemoLineCount can subtract its width whether or not the text scrolls.
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height rule counts text lines only, so the text gets no margin of its own.
    Memo->document()->setDocumentMargin(0);
    Memo->clear();
    SetMemoColor(MemoColor);
}

void TFormShowMessage::BuildButtons()
{
    btnOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), _("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(227, 96, 87, 25);
    btnOk->setDefault(true);
    // Being the default button, OK also answers Enter with mrOk.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });

    btnCopytoClipboard = new QToolButton(this);
    btnCopytoClipboard->setObjectName(QStringLiteral("btnCopytoClipboard"));
    btnCopytoClipboard->setGeometry(2, 96, 23, 25);
    btnCopytoClipboard->setAutoRaise(true);
    btnCopytoClipboard->setIcon(QIcon::fromTheme(
        QStringLiteral("edit-copy"), style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    btnCopytoClipboard->setToolTip(_("Copia il testo negli appunti"));
    connect(btnCopytoClipboard, &QToolButton::clicked, this, &TFormShowMessage::CopyToClipboard);
}

void TFormShowMessage::BuildTimerAndActions()
{
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timer repeats; each tick just enables OK again.
    connect(Timer1, &QTimer::timeout, btnOk, [this] { btnOk->setEnabled(true); });

    actEsci = new QAction(_("esci"), this);
    actEsci->setObjectName(QStringLiteral("actEsci"));
    actEsci->setShortcut(QKeySequence(Qt::Key_Escape));
    // Esc goes through this action, and reject() answers mrCancel too, so every way of cancelling
    // gives the same result.
    connect(actEsci, &QAction::triggered, this, [this] { done(mrCancel); });
    addAction(actEsci);
}

void TFormShowMessage::reject()
{
    done(mrCancel);
}

void TFormShowMessage::PrepareFor(const QString& text, const QSize& screen)
{
    // Narrowed only when wider than the screen, and before the text is set, so the line count uses
    // the final width.
    if (width() > screen.width())
        FitToScreenWidth(screen.width());
    Memo->setPlainText(text);
    FitHeightToText(screen.height());
}

void TFormShowMessage::FitToScreenWidth(int screenWidth)
{
    setFixedWidth(screenWidth);
    Memo->resize(screenWidth, Memo->height());
    // Centres OK on the new memo width.
    btnOk->move(Memo->width() / 2 - btnOk->width() / 2, btnOk->y());
}

int TFormShowMessage::MemoLineCount() const
{
    const int scrollBar =
        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Memo->verticalScrollBar());
    const qreal margin = Memo->document()->documentMargin();
    // The text's usable width: e.g. 509 wide, no frame, a 17-pixel scroll bar and no margin leave
    // 492.
    const qreal width = Memo->width() - 2 * Memo->frameWidth() - scrollBar - 2 * margin;
    int lines = 0;
    // Each hard line wraps on its own, so the total is the sum of the wrapped lines of every
    // paragraph.
    for (const QString& paragraph : Memo->toPlainText().split(QLatin1Char('\n')))
        lines += WrappedLineCount(paragraph, Memo->font(), qMax<qreal>(width, 1));
    return lines;
}

int TFormShowMessage::MemoLineHeight() const
{
    // The memo gives every line whole pixels, rounded up.
    return qCeil(QFontMetricsF(Memo->font()).lineSpacing());
}

void TFormShowMessage::FitHeightToText(int screenHeight)
{
    // Example: 3 lines of 16 pixels give 49; 1 line gives 17, raised to 40; 40 lines give 641, cut
    // to 440; the result is then capped at the screen height.
    int h = MemoLineHeight() * MemoLineCount() + 1;
    h = qBound(MinMemoHeight, h, MaxMemoHeight);
    if (h >= screenHeight)
        h = screenHeight;
    // The same delta moves OK and grows the window, and the copy button follows OK's new y.
    const int d = h - Memo->height();
    Memo->resize(Memo->width(), h);
    btnOk->move(btnOk->x(), btnOk->y() + d);
    btnCopytoClipboard->move(btnCopytoClipboard->x(), btnOk->y());
    setFixedHeight(height() + d);
}

void TFormShowMessage::StartDelay(quint16 delayMSecs)
{
    if (delayMSecs == 0)
        return;
    btnOk->setEnabled(false);
    Timer1->setInterval(delayMSecs);
    Timer1->start();
}

void TFormShowMessage::SetMemoColor(const QColor& color)
{
    QPalette palette = Memo->palette();
    palette.setColor(QPalette::Base, color);
    Memo->setPalette(palette);
}

void TFormShowMessage::CopyToClipboard()
{
    QGuiApplication::clipboard()->setText(Memo->toPlainText());
    // Flashes the memo magenta for FlashMSecs; repaint() shows it at once, and the single shot,
    // tied to the memo, puts the earlier colour back.
    const QColor previous = Memo->palette().color(QPalette::Base);
    SetMemoColor(Qt::magenta);
    Memo->repaint();
    QTimer::singleShot(FlashMSecs, Memo, [this, previous] { SetMemoColor(previous); });
}

void TFormShowMessage::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Brought forward only when asked and when it does not already have the focus.
    if (MettiDavanti && QGuiApplication::focusWindow() != windowHandle())
        BringToFront();
}

void TFormShowMessage::BringToFront()
{
    try {
        raise();
        activateWindow();
        if (isMinimized())
            showNormal();
        else
            show();
    } catch (const std::exception& error) {
        // Any std::exception raised here is only traced, so showing goes on.
        DebugTrace(QStringLiteral("** ") + QString::fromLocal8Bit(error.what()));
    }
}

void SetShowMessageFormHook(TShowMessageFormHook hook)
{
    Hook() = std::move(hook);
}

int ShowMessageForm(const QString& text, quint16 delayMSecs, bool mettiDavanti)
{
    // The QPointer turns the later delete into a no-op if the form is already gone; on the exec
    // path WA_DeleteOnClose disposes of it.
    QPointer<TFormShowMessage> form = new TFormShowMessage();
    form->setAttribute(Qt::WA_DeleteOnClose);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, 1024 by 768 is assumed.
    form->PrepareFor(text, screen ? screen->geometry().size() : QSize(1024, 768));
    // Started before exec, so the delay runs inside the modal loop.
    form->StartDelay(delayMSecs);
    form->MettiDavanti = mettiDavanti;
    if (!Hook())
        return form->exec();
    const int result = Hook()(*form);
    delete form.data();
    return result;
}
