#include "net/ConnectedState.h"

#include <ifaddrs.h>
#include <net/if.h>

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

} // namespace

bool NetIsConnected()
{
    std::function<bool()> answer;
    {
        std::lock_guard guard(OverrideLock());
        answer = Override();
    }
    return answer ? answer() : AnyInterfaceUp();
}

void SetNetConnectedOverride(std::function<bool()> answer)
{
    std::lock_guard guard(OverrideLock());
    Override() = std::move(answer);
}
