#include "platform/TimeZone.h"

#include <ctime>

namespace {
std::optional<int>& OffsetOverride()
{
    static std::optional<int> offset;
    return offset;
}
} // namespace

int CurrentUtcOffsetSeconds()
{
    if (OffsetOverride())
        return *OffsetOverride();
    // tzset picks up a TZ that changed since the last call (tests change it).
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return 0;
    return static_cast<int>(local.tm_gmtoff);
}

void SetUtcOffsetForTesting(std::optional<int> seconds)
{
    OffsetOverride() = seconds;
}
