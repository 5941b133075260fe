// The window that owns an object: the object itself when it is one, else the nearest above it.
#pragma once

class QObject;
class QWidget;

QWidget* FindOwnerForm(QObject* object);
