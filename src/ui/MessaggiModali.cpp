#include "ui/MessaggiModali.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace {

TMessageBoxHook& Hook()
{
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
    const QLatin1String open("<b>"), close("</b>");
    QString html;
    for (qsizetype i = 0; i < text.size();) {
        if (text.mid(i, open.size()) == open || text.mid(i, close.size()) == close) {
            const qsizetype length = text.mid(i, open.size()) == open ? open.size() : close.size();
            html += text.mid(i, length);
            i += length;
            continue;
        }
        const qsizetype next = text.indexOf(QLatin1Char('<'), i + 1);
        const qsizetype end = next < 0 ? text.size() : next;
        html += text.mid(i, end - i).toHtmlEscaped();
        i = end;
    }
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
    box.setEscapeButton(QMessageBox::NoButton);
    return Run(box) == QMessageBox::Yes;
}

void SetMessageBoxHook(TMessageBoxHook hook)
{
    Hook() = std::move(hook);
}
