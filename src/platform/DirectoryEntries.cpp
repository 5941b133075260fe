#include "platform/DirectoryEntries.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

namespace {

struct TDirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool IsDotOrDotDot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The entry's type usually comes with the name; only links and file systems that do not
// record it cost a stat.
void FillType(DIR* dir, const dirent* raw, TDirectoryEntry& entry)
{
    entry.IsLink = raw->d_type == DT_LNK;
    entry.IsFolder = raw->d_type == DT_DIR;
    if (raw->d_type != DT_LNK && raw->d_type != DT_UNKNOWN)
        return;
    struct stat info = {};
    if (::fstatat(::dirfd(dir), raw->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    entry.IsLink = S_ISLNK(info.st_mode);
    if (entry.IsLink && ::fstatat(::dirfd(dir), raw->d_name, &info, 0) != 0)
        return; // a dangling link is a plain entry
    entry.IsFolder = S_ISDIR(info.st_mode);
}

// Most names are plain ASCII: they reuse the entry's buffer instead of a new string each.
void SetName(QString& name, const char* raw)
{
    const char* end = raw;
    while (*end != 0 && static_cast<unsigned char>(*end) < 0x80)
        ++end;
    if (*end != 0) {
        name = QFile::decodeName(raw);
        return;
    }
    name.resize(end - raw);
    QChar* out = name.data();
    for (const char* in = raw; in != end; ++in)
        *out++ = QLatin1Char(*in);
}

} // namespace

bool PlatformListDirectory(const QString& folder, const TDirectoryVisitor& visit)
{
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    std::unique_ptr<DIR, TDirCloser> dir(::opendir(path.constData()));
    if (!dir)
        return false;
    TDirectoryEntry entry;
    while (const dirent* raw = ::readdir(dir.get())) {
        if (IsDotOrDotDot(raw->d_name))
            continue;
        SetName(entry.Name, raw->d_name);
        FillType(dir.get(), raw, entry);
        if (!visit(entry))
            break;
    }
    return true;
}
