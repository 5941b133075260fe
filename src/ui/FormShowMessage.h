// A small modal window that shows a text of any length, sized to it, with a copy button.
#pragma once

#include <QColor>
#include <QDialog>
#include <QSize>

#include <functional>

class QAction;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

// Modal results, numbered as the rest of the family's windows number them.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

class TFormShowMessage : public QDialog
{
    Q_OBJECT

public:
    // Layout at 96 dots per inch.
    static constexpr QSize DesignClientSize{513, 128};
    static constexpr int MinMemoHeight = 40;
    static constexpr int MaxMemoHeight = 440;
    static constexpr int FlashMSecs = 150;
    static inline const QColor MemoColor{247, 247, 234};

    explicit TFormShowMessage(QWidget* parent = nullptr);

    // Puts the text in the memo and sizes memo, buttons and window for it on that screen.
    void PrepareFor(const QString& text, const QSize& screen);
    // Keeps OK disabled until the timer first ticks; 0 leaves it enabled.
    void StartDelay(quint16 delayMSecs);

    // Wrapped lines the memo needs for its text at its current width.
    int MemoLineCount() const;
    // Pixels the memo gives one line of its font.
    int MemoLineHeight() const;

    bool MettiDavanti = false;

    QPlainTextEdit* Memo = nullptr;
    QPushButton* btnOk = nullptr;
    QToolButton* btnCopytoClipboard = nullptr;
    QTimer* Timer1 = nullptr;
    QAction* actEsci = nullptr;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void BuildMemo();
    void BuildButtons();
    void BuildTimerAndActions();
    void FitToScreenWidth(int screenWidth);
    void FitHeightToText(int screenHeight);
    void CopyToClipboard();
    void SetMemoColor(const QColor& color);
    void BringToFront();
};

// A hook replaces the modal loop: it gets the prepared window and answers the modal result.
// Tests set one; production code never does.
using TShowMessageFormHook = std::function<int(TFormShowMessage&)>;
void SetShowMessageFormHook(TShowMessageFormHook hook);

// Shows the text modally; answers mrOk (the OK button or Enter) or mrCancel (Esc).
int ShowMessageForm(const QString& text, quint16 delayMSecs = 0, bool mettiDavanti = false);
