// Modal warning and yes/no question windows whose texts may mark words bold with <b> and </b>.
#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// The text as rich text: everything shown literally (blanks and line breaks kept) except the
// marks "<b>" and "</b>".
QString TestoConGrassetto(const QString& text);

// A warning with one OK button.
void MessaggioAvviso(QWidget* parent, const QString& text);
// A question with Yes and No and no close box; true for Yes.
bool DomandaSiNo(QWidget* parent, const QString& text);

// A hook replaces the modal loop: it gets the prepared box and answers the pressed button
// (QMessageBox::Ok, Yes or No). Tests set one; production code never does.
using TMessageBoxHook = std::function<int(QMessageBox&)>;
void SetMessageBoxHook(TMessageBoxHook hook);
