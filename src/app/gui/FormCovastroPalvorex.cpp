#include "app/gui/FormCovastroPalvorex.h"

#include <QGuiApplication>

TFormCovastroPalvorex::TFormCovastroPalvorex(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormCovastroPalvorex"));
    setWindowTitle(QGuiApplication::applicationDisplayName());
    resize(900, 600);
}
