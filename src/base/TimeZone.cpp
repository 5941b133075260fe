#include "base/TimeZone.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace {

std::optional<int>& OffsetOverride()
{
    static std::optional<int> offset;
    return offset;
}

// tzset() re-reads the zone file on every call, and localtime_r is not free either; a file
// comparison asks for the offset once per file. So the answer is kept for the current second
// of the clock, and the zone is loaded again only when TZ changed (tests change it).
class TOffsetCache
{
public:
    int OffsetNow()
    {
        const std::lock_guard<std::mutex> guard(FLock);
        const bool zoneChanged = ReloadZoneIfChanged();
        const std::time_t now = std::time(nullptr);
        if (zoneChanged || !FValid || now != FSecond) {
            std::tm local{};
            FOffset = localtime_r(&now, &local) ? static_cast<int>(local.tm_gmtoff) : 0;
            FSecond = now;
            FValid = true;
        }
        return FOffset;
    }

private:
    bool ReloadZoneIfChanged()
    {
        const char* zone = std::getenv("TZ");
        if (FZoneLoaded && FHadZone == (zone != nullptr) && (!zone || FZone == zone))
            return false;
        tzset();
        FZoneLoaded = true;
        FHadZone = zone != nullptr;
        FZone = zone ? zone : "";
        return true;
    }

    std::mutex FLock;
    bool FZoneLoaded = false;
    bool FHadZone = false;
    std::string FZone;
    bool FValid = false;
    std::time_t FSecond = 0;
    int FOffset = 0;
};

} // namespace

int CurrentUtcOffsetSeconds()
{
    if (OffsetOverride())
        return *OffsetOverride();
    static TOffsetCache cache;
    return cache.OffsetNow();
}

void SetUtcOffsetForTesting(std::optional<int> seconds)
{
    OffsetOverride() = seconds;
}
