#include "Platform/Desktop/PrivateDirectory.h"

#include "VantorellCore/Support/FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantorell::platform {

namespace {

constexpr mode_t kPrivateMode = 0700;
// Deeper than anything this app writes; a deeper tree is left alone rather than holding a file
// descriptor per level.
constexpr int kMaxRemovalDepth = 32;

using Descriptor = vantorell::FileDescriptor;

PrivateDirectory::FileTime fromTimestamp(const struct statx_timestamp& stamp) {
    return PrivateDirectory::FileTime(std::chrono::duration_cast<PrivateDirectory::FileTime::duration>(
        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

// The names in the open folder `dirFd`, without "." and "..". Takes over `dirFd`.
std::optional<std::vector<QByteArray>> listNames(int dirFd) {
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return std::nullopt;
    }
    std::vector<QByteArray> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    if (!complete)
        return std::nullopt;
    return names;
}

bool removeEntry(int dirFd, const QByteArray& name, int depth) {
    struct stat status {};
    if (::fstatat(dirFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(status.st_mode))
        return ::unlinkat(dirFd, name.constData(), 0) == 0;
    if (depth >= kMaxRemovalDepth)
        return false;

    // O_NOFOLLOW: had the folder been swapped for a link since the check, the open fails.
    const int childFd = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (childFd < 0)
        return false;
    Descriptor child(::dup(childFd));
    const auto names = listNames(childFd);
    if (!names || child.get() < 0)
        return false;
    for (const QByteArray& childName : *names)
        removeEntry(child.get(), childName, depth + 1);
    return ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0;
}

} // namespace

QString PrivateDirectory::standardPath(const QString& name) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir::cleanPath(runtime + QLatin1Char('/') + name);
    const QString shared = QDir::cleanPath(QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-') +
                                           QString::number(::geteuid()));
    // Any local user may have taken that name first; then the folder goes into this user's own
    // cache folder instead, which nobody else can enter.
    struct stat status {};
    if (::lstat(QFile::encodeName(shared).constData(), &status) != 0 ||
        (S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()))
        return shared;
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/vantorell/") + name);
}

bool PrivateDirectory::prepare(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    if (::mkdir(encoded.constData(), kPrivateMode) != 0) {
        if (errno == ENOENT) {
            const QString parent = QFileInfo(path).absolutePath();
            if (!QDir().mkpath(parent) ||
                (::mkdir(encoded.constData(), kPrivateMode) != 0 && errno != EEXIST))
                return false;
        } else if (errno != EEXIST) {
            return false;
        }
    }

    // Checked on the open folder itself, so a name swapped for a link after the check gains nothing.
    const Descriptor dir(::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0)
        return false;
    struct stat status {};
    if (::fstat(dir.get(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return false;
    if ((status.st_mode & 07777) != kPrivateMode && ::fchmod(dir.get(), kPrivateMode) != 0)
        return false;
    return true;
}

std::optional<PrivateDirectory::FileTime> PrivateDirectory::creationTime(const QString& path) {
    struct statx status {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME,
                &status) != 0)
        return std::nullopt;
    return creationTime(status);
}

std::optional<PrivateDirectory::FileTime> PrivateDirectory::creationTime(const struct statx& status) {
    if (status.stx_mask & STATX_BTIME)
        return fromTimestamp(status.stx_btime);
    // Without a birth time every entry would count as oldest and the pruning would follow the
    // listing's order, deleting new files as readily as old ones.
    if (status.stx_mask & STATX_MTIME)
        return fromTimestamp(status.stx_mtime);
    return std::nullopt;
}

int PrivateDirectory::keepNewest(const QString& path, int keep, const TimestampReader& readTime) {
    const Descriptor dir(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0)
        return 0;
    const int listFd = ::dup(dir.get());
    if (listFd < 0)
        return 0;
    const auto names = listNames(listFd);
    if (!names)
        return 0;

    struct Entry {
        QByteArray name;
        std::optional<FileTime> created;
    };
    std::vector<Entry> entries;
    for (const QByteArray& name : *names) {
        if (name.startsWith('.'))
            continue;
        entries.push_back({name, readTime(path + QLatin1Char('/') + QFile::decodeName(name))});
    }
    const auto excess = static_cast<std::ptrdiff_t>(entries.size()) - std::max(keep, 0);
    if (excess <= 0)
        return 0;

    // An entry without a time sorts first, as the oldest of all.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.created < b.created; });
    int removed = 0;
    for (std::ptrdiff_t i = 0; i < excess; ++i) {
        if (removeEntry(dir.get(), entries[static_cast<size_t>(i)].name, 0))
            ++removed;
    }
    return removed;
}

} // namespace vantorell::platform
