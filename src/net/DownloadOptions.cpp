/*
 * Keeps one process-wide TDownloadOptions behind a mutex, so each reader gets a whole copy taken
 * under the lock.
 */
#include "net/DownloadOptions.h"

#include <mutex>

namespace {

std::mutex& OptionsLock()
{
    static std::mutex lock;
    return lock;
}

TDownloadOptions& Options()
{
    static TDownloadOptions options;
    return options;
}

} // namespace

TDownloadOptions DownloadOptions()
{
    std::lock_guard guard(OptionsLock());
    return Options();
}

void SetDownloadOptions(const TDownloadOptions& options)
{
    std::lock_guard guard(OptionsLock());
    Options() = options;
}
