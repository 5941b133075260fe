/*
 * Stores the single progress hook in a static; ReportDownloadProgress does nothing while the
 * installed hook is empty.
 */
#include "net/DownloadProgress.h"

namespace {

TDownloadProgressHook& InstalledHook()
{
    static TDownloadProgressHook hook;
    return hook;
}

} // namespace

void SetDownloadProgressHook(TDownloadProgressHook hook)
{
    InstalledHook() = std::move(hook);
}

void ReportDownloadProgress(qint64 received, qint64 total)
{
    if (InstalledHook())
        InstalledHook()(received, total);
}
