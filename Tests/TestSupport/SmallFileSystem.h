#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vantorell::testing {

// A file system of its own for a test that needs a disk to fill up: a tmpfs of `bytes` mounted on
// a new folder, unmounted with the test. Mounting takes root; without it `mounted()` is false and
// `error()` says why, for the test to skip with.
class SmallFileSystem {
public:
    explicit SmallFileSystem(qint64 bytes) {
        if (!folder_.isValid()) {
            error_ = folder_.errorString();
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(folder_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0) {
            error_ = QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        mounted_ = true;
    }
    ~SmallFileSystem() {
        if (mounted_)
            ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const QString& error() const { return error_; }
    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

    qint64 freeBytes() const {
        struct statvfs status {};
        if (::statvfs(QFile::encodeName(folder_.path()).constData(), &status) != 0)
            return -1;
        return qint64(status.f_bavail) * qint64(status.f_frsize);
    }

    // Takes all but about `bytes` of the free space with a hidden file of its own, as other files
    // filling the disk would. False when the space cannot be taken.
    bool leaveFree(qint64 bytes) {
        const qint64 taken = freeBytes() - bytes;
        if (taken <= 0)
            return taken == 0;
        const int fd = ::open(QFile::encodeName(filePath(QStringLiteral(".filler"))).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const bool filled = ::posix_fallocate(fd, ::lseek(fd, 0, SEEK_END), taken) == 0;
        ::close(fd);
        return filled;
    }

    // Gives back what `leaveFree` took.
    void freeUp() { QFile::remove(filePath(QStringLiteral(".filler"))); }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
    QString error_;
};

} // namespace vantorell::testing
