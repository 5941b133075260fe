#include "platform/InternetState.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace {

std::optional<bool>& Override()
{
    static std::optional<bool> value;
    return value;
}

bool IsUsable(const ifaddrs* entry)
{
    const unsigned flags = entry->ifa_flags;
    return (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
}

} // namespace

bool IsInternetConnected()
{
    if (Override())
        return *Override();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool connected = false;
    for (const ifaddrs* entry = list; entry != nullptr && !connected; entry = entry->ifa_next)
        connected = IsUsable(entry);
    ::freeifaddrs(list);
    return connected;
}

void SetInternetConnectedForTesting(std::optional<bool> connected)
{
    Override() = connected;
}
