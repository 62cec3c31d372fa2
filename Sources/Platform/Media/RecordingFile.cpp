#include "Platform/Media/RecordingFile.h"

#include "Platform/Media/FFmpegHandles.h"
#include "Platform/Media/MediaWriterError.h"
#include "Platform/Media/MovieMuxer.h"
#include "VantorellCore/Export/RecordingFilename.h"
#include "VantorellCore/Export/UniqueFileWriter.h"
#include "VantorellCore/Support/UserFacingError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorell::platform {

namespace {

const QString kWritingSuffix = QStringLiteral("-recording");
const QString kFinishingSuffix = QStringLiteral("-finishing");
// A hidden movie younger than this may belong to a recording whose lock is not taken yet.
constexpr qint64 kLeftoverAgeSeconds = 10;

QString systemDescription(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// `.stem<suffix>.<extension>` beside `path`.
QString hiddenSibling(const QString& path, const QString& suffix) {
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() + suffix + QLatin1Char('.') +
           info.suffix();
}

bool syncDescriptor(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool syncPath(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool synced = syncDescriptor(fd);
    ::close(fd);
    return synced;
}

bool isEmptyRegularFile(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size == 0;
}

// Copies the fragmented movie at `from` into a plain one named `to` by way of a hidden sibling
// of `to`, on the disk before it takes the name. False when nothing of it could be copied.
bool finishInto(const QString& from, const QString& to) {
    const QString finishing = hiddenSibling(to, kFinishingSuffix);
    const QByteArray finishingName = QFile::encodeName(finishing);
    ::unlink(finishingName.constData());
    int videoPackets = 0;
    if (MovieMuxer::copyToPlainMovie(from, finishing, &videoPackets) < 0 || videoPackets == 0 ||
        !syncPath(finishing, O_RDONLY) ||
        std::rename(finishingName.constData(), QFile::encodeName(to).constData()) != 0) {
        ::unlink(finishingName.constData());
        return false;
    }
    syncPath(QFileInfo(to).absolutePath(), O_RDONLY | O_DIRECTORY);
    return true;
}

// Puts the fragmented movie at `writing` in place of the empty file `claimed`: as a plain copy
// when there is room for one, else as it was written, which plays as well. False when neither
// could be done: `writing` is then still there and errno says why.
bool settle(const QString& writing, const QString& claimed) {
    const QByteArray writingName = QFile::encodeName(writing);
    if (finishInto(writing, claimed)) {
        ::unlink(writingName.constData());
        return true;
    }
    if (!syncPath(writing, O_RDONLY) ||
        std::rename(writingName.constData(), QFile::encodeName(claimed).constData()) != 0)
        return false;
    syncPath(QFileInfo(claimed).absolutePath(), O_RDONLY | O_DIRECTORY);
    return true;
}

// Whether the movie at `path` holds a picture that plays: a video packet that reads whole.
bool holdsPicture(const QString& path) {
    ffmpeg::quietLogging();
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return false;
    const ffmpeg::InputContextPtr input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return false;
    const ffmpeg::PacketPtr packet(av_packet_alloc());
    if (!packet)
        return false;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const int index = packet->stream_index;
        const bool video = index >= 0 && unsigned(index) < input->nb_streams &&
                           input->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        av_packet_unref(packet.get());
        if (video)
            return true;
    }
    return false;
}

bool oldEnough(const QFileInfo& entry, const QDateTime& now) {
    return entry.lastModified().toUTC().secsTo(now) >= kLeftoverAgeSeconds;
}

// Removes the empty names claimed by recordings whose hidden movie is gone (deleted by hand):
// nothing will ever fill them.
void removeAbandonedClaims(const QString& folder) {
    const QDir dir(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList claims = dir.entryInfoList({QStringLiteral("*.mp4")}, QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& entry : claims) {
        const QString path = entry.absoluteFilePath();
        if (!isRecordingFilename(entry.fileName()) || !isEmptyRegularFile(path) || !oldEnough(entry, now))
            continue;
        struct stat movie {};
        if (::lstat(QFile::encodeName(hiddenSibling(path, kWritingSuffix)).constData(), &movie) == 0)
            continue;
        ::unlink(QFile::encodeName(path).constData());
    }
}

} // namespace

RecordingFile::RecordingFile(const QString& wantedPath) {
    const QFileInfo wanted(wantedPath);
    try {
        path_ =
            UniqueFileWriter::write({}, wanted.absolutePath(), wanted.completeBaseName(), wanted.suffix());
    } catch (const UserFacingError& error) {
        throw MediaWriterError(error.message());
    }
    writingPath_ = hiddenSibling(path_, kWritingSuffix);

    const QByteArray writing = QFile::encodeName(writingPath_);
    // A leftover of a recording that never finished under this name is ours to replace.
    ::unlink(writing.constData());
    const int fd = ::open(writing.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(path_).constData());
        throw MediaWriterError(systemDescription(error));
    }
    // Held while the movie grows: finishLeftovers() of another start leaves it alone.
    ::flock(fd, LOCK_EX | LOCK_NB);
    lockFd_ = fd;
}

RecordingFile::~RecordingFile() {
    if (!settled_)
        discard();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

bool RecordingFile::commit() {
    settled_ = true;
    // Replaces only the empty file this recording claimed.
    if (settle(writingPath_, path_))
        return true;
    // The caller may want to say why: the clean-up leaves the rename's reason in errno.
    const int error = errno;
    discard();
    errno = error;
    return false;
}

void RecordingFile::discard() {
    settled_ = true;
    ::unlink(QFile::encodeName(writingPath_).constData());
    ::unlink(QFile::encodeName(path_).constData());
}

bool RecordingFile::syncToDisk(const QString& path) {
    return syncPath(path, O_RDONLY) && syncPath(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
}

void RecordingFile::finishLeftovers(const QString& folder) {
    const QDir dir(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList hidden =
        dir.entryInfoList({QStringLiteral(".*.mp4")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : hidden) {
        // Only the working files of names a recording claims: any other hidden movie is the user's.
        QString claimedName;
        const RecordingWorkingFile kind = recordingWorkingFile(entry.fileName(), &claimedName);
        if (kind == RecordingWorkingFile::None)
            continue;
        const bool writing = kind == RecordingWorkingFile::Writing;
        if (!oldEnough(entry, now))
            continue;
        const QByteArray path = QFile::encodeName(entry.absoluteFilePath());
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A recording still running holds its lock.
        const bool stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!stale) {
            ::close(fd);
            continue;
        }
        const QString claimed = dir.absoluteFilePath(claimedName);
        const QString stem = QFileInfo(claimedName).completeBaseName();
        if (writing && holdsPicture(entry.absoluteFilePath())) {
            QString target = claimed;
            if (!isEmptyRegularFile(claimed)) {
                // The claim is gone or holds something else: a name of its own, never another's.
                try {
                    target = UniqueFileWriter::write({}, dir.absolutePath(), stem, QStringLiteral("mp4"));
                } catch (const UserFacingError&) {
                    target.clear();
                }
            }
            // A movie that plays is never lost: one that can be put under no name now waits for
            // the next start.
            if (!target.isEmpty() && !settle(entry.absoluteFilePath(), target) && target != claimed &&
                isEmptyRegularFile(target))
                ::unlink(QFile::encodeName(target).constData());
        } else {
            if (writing && isEmptyRegularFile(claimed))
                ::unlink(QFile::encodeName(claimed).constData());
            ::unlink(path.constData());
        }
        ::close(fd);
    }
    removeAbandonedClaims(folder);
}

} // namespace vantorell::platform
