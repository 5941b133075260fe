#include "platform/InternetState.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <chrono>
#include <mutex>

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

bool AskTheInterfaces()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool connected = false;
    for (const ifaddrs* entry = list; entry != nullptr && !connected; entry = entry->ifa_next)
        connected = IsUsable(entry);
    ::freeifaddrs(list);
    return connected;
}

} // namespace

bool IsInternetConnected()
{
    if (Override())
        return *Override();
    // Asked before every download; a run of a thousand small files would spend a good part of
    // its time listing interfaces. An answer is good for one second.
    using TClock = std::chrono::steady_clock;
    static std::mutex lock;
    static TClock::time_point askedAt;
    static bool answer = false;
    const std::lock_guard<std::mutex> guard(lock);
    const TClock::time_point now = TClock::now();
    if (askedAt == TClock::time_point() || now - askedAt >= std::chrono::seconds(1)) {
        answer = AskTheInterfaces();
        askedAt = now;
    }
    return answer;
}

void SetInternetConnectedForTesting(std::optional<bool> connected)
{
    Override() = connected;
}
