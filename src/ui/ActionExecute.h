// One execute handler per action, which a guard can take over and call in its turn.
#pragma once

#include <functional>

class QAction;

using TOnExecute = std::function<void(QAction* sender)>;

// Runs when the action is triggered; an empty handler does nothing.
void SetOnExecute(QAction* action, TOnExecute handler);
TOnExecute OnExecute(const QAction* action);
