// Whether the process runs where a person can see it.
#pragma once

#include <optional>

// True when the process has a display (X11 or Wayland) or a terminal on one of its standard
// channels.
bool IsInteractiveSession();

// Fixes the answer for tests; std::nullopt asks the system again.
void SetInteractiveSessionForTesting(std::optional<bool> interactive);
