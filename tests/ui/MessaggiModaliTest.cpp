/*
 * Tests TestoConGrassetto and the two modal message helpers. TestoConGrassetto escapes HTML, keeps
 * only <b> marks, turns CRLF into <br> and wraps the result in a paragraph that preserves spaces.
 * DomandaSiNo and MessaggioAvviso are checked through SetMessageBoxHook. TMessageBoxAnswer records
 * the box's text, buttons and icon, then returns a chosen button instead of showing the box.
 */
#include "ui/MessaggiModali.h"

#include "UiTestPrinters.h"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// While alive, answers every message box with the given button and records what the box offered;
// the destructor clears the hook.
class TMessageBoxAnswer
{
public:
    explicit TMessageBoxAnswer(QMessageBox::StandardButton answer)
    {
        SetMessageBoxHook([this, answer](QMessageBox& box) {
            Text = box.text();
            Buttons = box.standardButtons();
            Icon = box.icon();
            // The returned int stands for the button the user pressed.
            return int(answer);
        });
    }
    ~TMessageBoxAnswer() { SetMessageBoxHook({}); }

    QString Text;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// The wrapper TestoConGrassetto adds; pre-wrap keeps runs of spaces visible in the box.
QString Paragraph(const QString& html)
{
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + html + QStringLiteral("</p>");
}

} // namespace

TEST(MessaggiModali, OnlyTheBoldMarksStayMarkup)
{
    struct TCase
    {
        const char* Text;
        const char* Html;
    };
    // The <i> tags, the comparison signs, the ampersands and the quotes are escaped, while <b>
    // survives. Repeated spaces are kept as they are, and an empty text still gets the paragraph
    // wrapper.
    const TCase cases[] = {
        {"Attenzione si deve eseguire <b>Morvatel</b> manualmente.\r\n(file non trovato)",
         "Attenzione si deve eseguire <b>Morvatel</b> manualmente.<br>(file non trovato)"},
        {"a < b && c > d <i>x</i>", "a &lt; b &amp;&amp; c &gt; d &lt;i&gt;x&lt;/i&gt;"},
        {"\"C:\\dir\"           (<b>01/02/2024</b>)   ->  \"old-1\" ",
         "&quot;C:\\dir&quot;           (<b>01/02/2024</b>)   -&gt;  &quot;old-1&quot; "},
        {"", ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TestoConGrassetto(QString::fromUtf8(c.Text)),
                  Paragraph(QString::fromUtf8(c.Html)))
            << c.Text;
    }
}

TEST(MessaggiModali, QuestionAnswersYesOrNo)
{
    for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        TMessageBoxAnswer box(answer);
        // DomandaSiNo is true only for Yes; the text reaches the box with its bold mark kept.
        EXPECT_EQ(DomandaSiNo(nullptr, QStringLiteral("Procedo con <b>la copia</b>?")),
                  answer == QMessageBox::Yes);
        EXPECT_EQ(box.Buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.Icon, QMessageBox::Question);
        EXPECT_EQ(box.Text, Paragraph(QStringLiteral("Procedo con <b>la copia</b>?")));
    }
}

TEST(MessaggiModali, WarningHasOneOkButton)
{
    TMessageBoxAnswer box(QMessageBox::Ok);
    // A warning offers only OK with the warning icon; the answered button is not checked.
    MessaggioAvviso(nullptr, QStringLiteral("Attenzione"));
    EXPECT_EQ(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box.Icon, QMessageBox::Warning);
}
