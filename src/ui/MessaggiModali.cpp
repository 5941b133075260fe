/*
 * Builds modal warning and yes/no message boxes that share one set-up: the application's display
 * name as title, and the message as rich text in which only <b> and </b> marks take effect. Every
 * box runs through Run, so an installed hook can answer in place of the modal loop.
 */
#include "ui/MessaggiModali.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

TMessageBoxHook& Hook()
{
    // Function-local static, so a hook set at any time applies to all later boxes; an empty hook
    // means the real modal loop.
    static TMessageBoxHook hook;
    return hook;
}

int Run(QMessageBox& box)
{
    return Hook() ? Hook()(box) : box.exec();
}

void Prepare(QMessageBox& box, const QString& text)
{
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setTextFormat(Qt::RichText);
    box.setText(TestoConGrassetto(text));
}

} // namespace

QString TestoConGrassetto(const QString& text)
{
    // Matches only the exact lower-case marks "<b>" and "</b>"; any other tag is escaped and shown
    // as text.
    static const QRegularExpression marks(QStringLiteral("</?b>"));
    QString html;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& mark : marks.globalMatch(text)) {
        // The text before each mark is escaped, and the mark itself is appended unchanged. For
        // example "a<b>x&y</b>" becomes "a<b>x&amp;y</b>".
        html += text.mid(done, mark.capturedStart() - done).toHtmlEscaped() + mark.captured();
        done = mark.capturedEnd();
    }
    html += text.mid(done).toHtmlEscaped();
    // CRLF is replaced before a lone LF, so "\r\n" gives one <br> and not two.
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + html + QStringLiteral("</p>");
}

void MessaggioAvviso(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok, parent);
    Prepare(box, text);
    Run(box);
}

bool DomandaSiNo(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No,
                    parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Prepare(box, text);
    // With no escape button, pressing Esc does not answer the question.
    box.setEscapeButton(QMessageBox::NoButton);
    return Run(box) == QMessageBox::Yes;
}

void SetMessageBoxHook(TMessageBoxHook hook)
{
    Hook() = std::move(hook);
}
