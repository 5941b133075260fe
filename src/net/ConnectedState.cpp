#include "net/ConnectedState.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <chrono>
#include <mutex>

namespace {

std::mutex& OverrideLock()
{
    static std::mutex lock;
    return lock;
}

std::function<bool()>& Override()
{
    static std::function<bool()> answer;
    return answer;
}

bool AnyInterfaceUp()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool up = false;
    for (const ifaddrs* entry = list; entry && !up; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        up = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return up;
}

// Asking the system costs a netlink round trip; a download series asks once per file, and
// an answer a second old is as good as a fresh one.
bool CachedInterfaceUp()
{
    using TClock = std::chrono::steady_clock;
    static std::mutex lock;
    static TClock::time_point asked;
    static bool up = false;
    std::lock_guard guard(lock);
    const TClock::time_point now = TClock::now();
    if (asked == TClock::time_point() || now - asked > std::chrono::seconds(1)) {
        up = AnyInterfaceUp();
        asked = now;
    }
    return up;
}

} // namespace

bool NetIsConnected()
{
    std::function<bool()> answer;
    {
        std::lock_guard guard(OverrideLock());
        answer = Override();
    }
    return answer ? answer() : CachedInterfaceUp();
}

void SetNetConnectedOverride(std::function<bool()> answer)
{
    std::lock_guard guard(OverrideLock());
    Override() = std::move(answer);
}
