#include "VantorellCore/Export/SaveFolder.h"

#include "VantorellCore/Support/UserFacingError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantorell {

namespace {

std::optional<QString> homeOfUser(const QString& name) {
    const QByteArray encoded = name.toLocal8Bit();
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwnam_r(encoded.constData(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr)
        return std::nullopt;
    return QFile::decodeName(found->pw_dir);
}

bool isDirectory(const QByteArray& path) {
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

QString SaveFolder::expandingTilde(const QString& path) {
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    const std::optional<QString> home =
        user.isEmpty() ? std::optional<QString>(QDir::homePath()) : homeOfUser(user);
    if (!home)
        return path;
    return *home + rest;
}

void SaveFolder::createWithParents(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        throw SystemError::fromErrno(ENOENT, path);
    for (qsizetype end = 1; end <= native.size(); ++end) {
        if (end < native.size() && native.at(end) != '/')
            continue;
        const QByteArray prefix = native.left(end);
        if (prefix.endsWith('/') || isDirectory(prefix))
            continue;
        if (::mkdir(prefix.constData(), 0777) == 0)
            continue;
        const int code = errno;
        // A directory someone made in between is fine; something else in the way of a parent is
        // left for the next level's mkdir to name (ENOTDIR).
        if (code == EEXIST && (end < native.size() || isDirectory(prefix)))
            continue;
        throw SystemError::fromErrno(code, path);
    }
}

void SaveFolder::createIfMissing(const QString& path) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || ::lstat(native.constData(), &info) == 0)
        return;
    createWithParents(path);
}

} // namespace vantorell
