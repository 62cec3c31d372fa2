#include "VantorellCore/Export/UniqueFileWriter.h"

#include "VantorellCore/Support/FileDescriptor.h"
#include "VantorellCore/Support/UserFacingError.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vantorell {

namespace {

// More collisions than any folder of captures can hold for one second of time stamps.
constexpr int kMaxSuffix = 100000;

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Moves `from` to `to` inside one folder unless `to` exists. Returns 0, or the errno.
int moveIntoPlaceWithoutReplacing(int dirFd, const QByteArray& from, const QByteArray& to) {
    if (::renameat2(dirFd, from.constData(), dirFd, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // File systems without the no-replace rename: a hard link fails just as atomically on a
    // taken name.
    if (::linkat(dirFd, from.constData(), dirFd, to.constData(), 0) != 0)
        return errno;
    ::unlinkat(dirFd, from.constData(), 0);
    return 0;
}

QString candidateName(const QString& stem, const QString& extension, int suffix) {
    const QString base = suffix == 0 ? stem : stem + QLatin1Char('-') + QString::number(suffix);
    return base + QLatin1Char('.') + extension;
}

int syncDescriptor(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

} // namespace

const UniqueFileWriter::Durability& UniqueFileWriter::Durability::system() {
    static const Durability durability{syncDescriptor, syncDescriptor};
    return durability;
}

QString UniqueFileWriter::write(const QByteArray& bytes, const QString& folderPath, const QString& stem,
                                const QString& extension, mode_t mode, const Durability& durability) {
    const QByteArray folder = QFile::encodeName(folderPath);
    FileDescriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        throw SystemError::fromErrno(errno, folderPath);

    QByteArray temporaryName;
    FileDescriptor file(-1);
    for (int attempt = 0; attempt < 100 && file.get() < 0; ++attempt) {
        temporaryName =
            ".vantorell-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        const int fd = ::openat(dir.get(), temporaryName.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            file.reset(fd);
        else if (errno != EEXIST)
            throw SystemError::fromErrno(errno, folderPath);
    }
    if (file.get() < 0)
        throw SystemError::fromErrno(EEXIST, folderPath);

    const bool written = writeAll(file.get(), bytes);
    const int writeError = errno;
    const int syncError = written ? durability.syncFile(file.get()) : 0;
    const int closeResult = ::close(file.release());
    if (!written || syncError != 0 || closeResult != 0) {
        const int error = !written ? writeError : syncError != 0 ? syncError : errno;
        ::unlinkat(dir.get(), temporaryName.constData(), 0);
        throw SystemError::fromErrno(error, folderPath);
    }

    for (int suffix = 0; suffix <= kMaxSuffix; ++suffix) {
        const QString name = candidateName(stem, extension, suffix);
        const int error = moveIntoPlaceWithoutReplacing(dir.get(), temporaryName, QFile::encodeName(name));
        if (error == 0) {
            // The file is complete and in place; a folder that cannot be synced (some file
            // systems refuse) leaves nothing to undo.
            durability.syncFolder(dir.get());
            return folderPath + QLatin1Char('/') + name;
        }
        if (error != EEXIST) {
            ::unlinkat(dir.get(), temporaryName.constData(), 0);
            throw SystemError::fromErrno(error, folderPath + QLatin1Char('/') + name);
        }
    }
    ::unlinkat(dir.get(), temporaryName.constData(), 0);
    throw SystemError::fromErrno(EEXIST, folderPath);
}

} // namespace vantorell
