#include "files/DiskReserve.h"

#include "base/TextUtils.h"
#include "base/Translate.h"
#include "files/IOUtils.h"
#include "platform/DiskSpace.h"

namespace {
// Asking the file system for every block would cost more than the writes themselves.
constexpr qint64 CheckInterval = 4 * 1024 * 1024;
} // namespace

TDiskReserve::TDiskReserve(const QString& path, qint64 reserve) : FPath(path), FReserve(reserve) {}

QString TDiskReserve::Check(qint64 written)
{
    if (FReserve < 0 || written < FNextCheck)
        return {};
    FNextCheck = written + CheckInterval;
    const qint64 available = PlatformAvailableBytes(FPath);
    if (available < 0 || available - CheckInterval >= FReserve)
        return {};
    return SafeFormat(_("spazio libero insufficiente in \"%s\""),
                      {FolderWithoutDelimiter(FolderOfPath(FPath))});
}
