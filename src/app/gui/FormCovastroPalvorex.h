// The main window of the updater.
#pragma once

#include <QMainWindow>

class TFormCovastroPalvorex : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFormCovastroPalvorex(QWidget* parent = nullptr);
};
