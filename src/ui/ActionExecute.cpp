#include "ui/ActionExecute.h"

#include <QAction>

namespace {

const char* const HandlerName = "_OnExecute";

// Lives as a child of the action, connected once to its trigger.
class TExecuteSlot : public QObject
{
public:
    explicit TExecuteSlot(QAction* action) : QObject(action)
    {
        setObjectName(QLatin1String(HandlerName));
        connect(action, &QAction::triggered, this, [this, action] {
            // A copy: the handler may replace itself while it runs.
            const TOnExecute handler = Handler;
            if (handler)
                handler(action);
        });
    }

    TOnExecute Handler;
};

TExecuteSlot* SlotOf(const QAction* action)
{
    for (QObject* child : action->children()) {
        if (auto* slot = dynamic_cast<TExecuteSlot*>(child))
            return slot;
    }
    return nullptr;
}

} // namespace

void SetOnExecute(QAction* action, TOnExecute handler)
{
    TExecuteSlot* slot = SlotOf(action);
    if (slot == nullptr)
        slot = new TExecuteSlot(action);
    slot->Handler = std::move(handler);
}

TOnExecute OnExecute(const QAction* action)
{
    const TExecuteSlot* slot = SlotOf(action);
    return slot ? slot->Handler : TOnExecute();
}
