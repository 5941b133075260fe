/*
 * Walks up the parent chain from the object itself and returns the first widget that is a window,
 * or null.
 */
#include "ui/FindOwnerForm.h"

#include <QWidget>

QWidget* FindOwnerForm(QObject* object)
{
    for (QObject* owner = object; owner != nullptr; owner = owner->parent()) {
        auto* widget = qobject_cast<QWidget*>(owner);
        if (widget && widget->isWindow())
            return widget;
    }
    return nullptr;
}
