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
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantorell::platform {

namespace {

const QString kWritingSuffix = QStringLiteral("-recording");
const QString kFinishingSuffix = QStringLiteral("-finishing");
// The working file's name while it is being made, before its lock is taken: no pattern of a
// recording's files matches it.
const QString kUnlockedSuffix = QStringLiteral(".unlocked-");
// An empty claim without its hidden movie, or a copy being finished or mixed, younger than this may
// belong to a recording that is making its next file this moment; those carry no lock.
constexpr qint64 kLeftoverAgeSeconds = 10;
// How many times, a second apart, files too young to judge are looked at again.
constexpr int kYoungWaits = 3 * kLeftoverAgeSeconds;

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

// Removes the empty names claimed by recordings whose hidden movie is gone (deleted by hand, or
// never made by a start that was killed): nothing will ever fill them. True when one was too young
// to judge.
bool removeAbandonedClaims(const QString& folder) {
    bool young = false;
    const QDir dir(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList claims = dir.entryInfoList({QStringLiteral("*.mp4")}, QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& entry : claims) {
        const QString path = entry.absoluteFilePath();
        if (!isRecordingFilename(entry.fileName()) || !isEmptyRegularFile(path))
            continue;
        struct stat movie {};
        if (::lstat(QFile::encodeName(hiddenSibling(path, kWritingSuffix)).constData(), &movie) == 0)
            continue;
        if (!oldEnough(entry, now)) {
            young = true;
            continue;
        }
        ::unlink(QFile::encodeName(path).constData());
    }
    return young;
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

    // The movie is locked before it takes its name: a start that looks at the folder meanwhile
    // (another instance, or this one restarted) never takes a live recording for the leftover of a
    // killed one, however young.
    const QByteArray writing = QFile::encodeName(writingPath_);
    const QByteArray unlocked =
        QFile::encodeName(writingPath_ + kUnlockedSuffix + QString::number(::getpid()));
    // One of the same process number was left by a process that is gone.
    ::unlink(unlocked.constData());
    const int fd = ::open(unlocked.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        std::rename(unlocked.constData(), writing.constData()) != 0) {
        const int error = errno;
        if (fd >= 0) {
            ::unlink(unlocked.constData());
            ::close(fd);
        }
        ::unlink(QFile::encodeName(path_).constData());
        throw MediaWriterError(systemDescription(error));
    }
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

std::optional<QString> RecordingFile::keepIn(const QString& folder) {
    if (lockFd_ < 0)
        return std::nullopt;
    QString target;
    try {
        target =
            UniqueFileWriter::write({}, folder, QFileInfo(path_).completeBaseName(), QStringLiteral("mp4"));
    } catch (const UserFacingError&) {
        return std::nullopt;
    }
    // Its own name may be gone with its folder: the movie is read through the descriptor held.
    if (!finishInto(QStringLiteral("/proc/self/fd/") + QString::number(lockFd_), target)) {
        ::unlink(QFile::encodeName(target).constData());
        return std::nullopt;
    }
    path_ = target;
    return target;
}

bool RecordingFile::syncToDisk(const QString& path) {
    return syncPath(path, O_RDONLY) && syncPath(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
}

namespace {

// What a pass over the folder left for later.
struct Pending {
    // Hidden movies a running recording holds: leftovers once it lets go without finishing.
    QStringList held;
    // Files too young to judge (see kLeftoverAgeSeconds).
    bool young = false;
};

// Removes what a start killed while making its hidden movie left (see kUnlockedSuffix).
void removeUnlockedStray(const QFileInfo& entry, const QDateTime& now, Pending& pending) {
    if (!oldEnough(entry, now)) {
        pending.young = true;
        return;
    }
    const QByteArray path = QFile::encodeName(entry.absoluteFilePath());
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(path.constData());
    ::close(fd);
}

Pending finishLeftoversOnce(const QString& folder) {
    Pending pending;
    const QDir dir(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList hidden =
        dir.entryInfoList({QStringLiteral(".*.mp4"), QStringLiteral(".*.mp4") + kUnlockedSuffix + u'*'},
                          QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : hidden) {
        if (entry.fileName().contains(kUnlockedSuffix)) {
            QString claimedName;
            const QString movie = entry.fileName().section(kUnlockedSuffix, 0, 0);
            if (recordingWorkingFile(movie, &claimedName) == RecordingWorkingFile::Writing)
                removeUnlockedStray(entry, now, pending);
            continue;
        }
        // Only the working files of names a recording claims: any other hidden movie is the user's.
        QString claimedName;
        const RecordingWorkingFile kind = recordingWorkingFile(entry.fileName(), &claimedName);
        if (kind == RecordingWorkingFile::None)
            continue;
        const bool writing = kind == RecordingWorkingFile::Writing;
        // A copy being finished or mixed carries no lock of its own.
        if (!writing && !oldEnough(entry, now)) {
            pending.young = true;
            continue;
        }
        const QByteArray path = QFile::encodeName(entry.absoluteFilePath());
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A recording still running holds its lock from the moment its movie has its name.
        const bool stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!stale) {
            ::close(fd);
            if (writing)
                pending.held << entry.absoluteFilePath();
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
    pending.young = removeAbandonedClaims(folder) || pending.young;
    return pending;
}

} // namespace

bool RecordingFile::finishLeftovers(const QString& folder) {
    const Pending pending = finishLeftoversOnce(folder);
    return pending.young || !pending.held.isEmpty();
}

void RecordingFile::finishLeftoversAsTheyFree(const QString& folder) {
    // A file stamped in the future stays young: it is looked at again for a while only.
    int youngWaits = 0;
    for (Pending pending = finishLeftoversOnce(folder); pending.young || !pending.held.isEmpty();
         pending = finishLeftoversOnce(folder)) {
        if (pending.young && youngWaits++ < kYoungWaits) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            continue;
        }
        if (pending.held.isEmpty())
            return;
        // Until the recording that holds it lets go: it finished (its movie is gone then) or was
        // killed. The lock is let go again at once, for the pass to take.
        const int fd =
            ::open(QFile::encodeName(pending.held.front()).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        ::close(fd);
    }
}

} // namespace vantorell::platform
