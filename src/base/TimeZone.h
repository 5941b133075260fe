// The one place that reads the time-zone offset in force now.
#pragma once

#include <optional>

// Seconds to add to UTC to get local time, for the current moment.
int CurrentUtcOffsetSeconds();

// Fixes the offset for tests; std::nullopt reads the system again.
void SetUtcOffsetForTesting(std::optional<int> seconds);
