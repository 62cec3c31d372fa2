#include "Vantorell/Services/Recording/ScreenRecorderService.h"

#include "Platform/Desktop/PrivateDirectory.h"
#include "Platform/FrameStream.h"
#include "Platform/Media/MediaWriterError.h"
#include "Platform/MediaModule.h"
#include "Platform/MovieWriter.h"
#include "Platform/PlatformLoader.h"
#include "Vantorell/Services/Capture/ScreenCaptureError.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/Services/Recording/GIFFrameCollector.h"
#include "Vantorell/Services/Recording/ScreenRecorderError.h"
#include "VantorellCore/Export/GIFExporter.h"
#include "VantorellCore/Export/ImageExporter.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Support/PoolThread.h"
#include "VantorellCore/Support/Rounding.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace vantorell {

namespace {

constexpr auto kElapsedInterval = std::chrono::milliseconds(200);
// The frames taken while the writer opens that wait for it: no more pictures than the writer's own
// queue takes at once, nor more bytes than twelve pictures of 1080p.
constexpr std::size_t kFramesWaitingLimit = 8;
constexpr std::size_t kFrameBytesWaitingLimit = std::size_t(1920) * 1080 * 4 * 12;
// How long a stop waits for sound heard before it that the sound server has not handed over yet.
constexpr auto kAudioDrainLimit = std::chrono::milliseconds(500);
constexpr double kMinimumGIFDelay = 0.05;
constexpr double kMaximumGIFDelay = 0.18;

int roundedSide(double value) {
    return roundedToInt(value, 0, INT_MAX, 0);
}

// Passes the audio sources' buffers on to the writer once it exists: the sources open first, so
// that the writer gets tracks only for those that did.
struct AudioRoute {
    std::mutex lock;
    std::shared_ptr<platform::MovieWriter> writer;

    void deliver(const platform::AudioSampleBuffer& buffer, platform::SampleOutputType type) {
        std::shared_ptr<platform::MovieWriter> target;
        {
            std::lock_guard guard(lock);
            target = writer;
        }
        if (target)
            target->stream(buffer, type);
    }
};

// Passes the frames on to the sink once it is open. The stream starts at the user's press, before
// the writer and its encoder (hundreds of milliseconds at full size, more on a busy machine) are
// ready: what it takes meanwhile waits here, within a memory bound, so that the movie's first
// picture is the screen at the press. Called on the stream's delivery thread; the sink is called
// with the lock held, so that the frames that waited reach it before any later one.
struct FrameRoute {
    FrameRoute(std::size_t frameLimit, std::size_t byteLimit)
        : frameLimit(frameLimit), byteLimit(byteLimit) {}

    std::mutex lock;
    platform::FrameStream::Handler sink;
    std::deque<platform::VideoFrame> waiting;
    std::size_t waitingBytes = 0;
    std::size_t waitingPictures = 0;
    const std::size_t frameLimit;
    const std::size_t byteLimit;

    void deliver(platform::VideoFrame frame) {
        std::lock_guard guard(lock);
        if (sink)
            sink(std::move(frame));
        else
            hold(std::move(frame));
    }

    void attach(platform::FrameStream::Handler handler) {
        std::lock_guard guard(lock);
        for (platform::VideoFrame& frame : waiting)
            handler(std::move(frame));
        waiting.clear();
        waitingBytes = 0;
        waitingPictures = 0;
        sink = std::move(handler);
    }

    // Lets one waiting picture go to make room for a new one taken at `next`: the one whose going
    // leaves the shortest gap between the pictures around it, never the first (taken at the
    // press), so that what waits spans the whole wait as evenly as it can. Frames that brought
    // nothing new go first, as they would only say how long a picture lasted.
    void letOneGo(platform::MediaTime next) {
        std::erase_if(waiting, [](const platform::VideoFrame& frame) {
            return frame.status != platform::FrameStatus::complete;
        });
        std::size_t chosen = 0;
        platform::MediaTime shortest = std::numeric_limits<platform::MediaTime>::max();
        for (std::size_t index = 1; index < waiting.size(); ++index) {
            const platform::MediaTime after =
                index + 1 < waiting.size() ? waiting[index + 1].presentationTime.value_or(next) : next;
            const platform::MediaTime gap = after - waiting[index - 1].presentationTime.value_or(0);
            if (gap < shortest) {
                shortest = gap;
                chosen = index;
            }
        }
        waitingBytes -= std::size_t(std::max<qsizetype>(waiting[chosen].image.sizeInBytes(), 0));
        --waitingPictures;
        waiting.erase(waiting.begin() + std::ptrdiff_t(chosen));
    }

    void hold(platform::VideoFrame frame) {
        if (frame.status != platform::FrameStatus::complete) {
            // Only its time counts: it shows the picture before, whose pixels it shares.
            if (!waiting.empty())
                frame.image = waiting.back().image;
            waiting.push_back(std::move(frame));
            return;
        }
        const auto bytes = std::size_t(std::max<qsizetype>(frame.image.sizeInBytes(), 0));
        while ((waitingBytes + bytes > byteLimit || waitingPictures + 1 > frameLimit) && waitingPictures > 1)
            letOneGo(frame.presentationTime.value_or(0));
        waitingBytes += bytes;
        ++waitingPictures;
        waiting.push_back(std::move(frame));
    }
};

// Whether files can be made in `folder`: a recording finds out before it starts, not at its end.
// Throws SystemError with the system's reason.
void ensureWritable(const QString& folder) {
    QByteArray probe = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".vantorell-probe-XXXXXX")));
    const int descriptor = ::mkstemp(probe.data());
    if (descriptor < 0)
        throw SystemError::fromErrno(errno, folder);
    ::close(descriptor);
    ::unlink(probe.constData());
}

struct SavedFile {
    QUrl file;
    QString fallbackFolder;
};

// Puts a file into a folder: its URL, or throws SystemError when the folder cannot take it.
using FileWrite = std::function<QUrl(const QString& folder)>;

// Writes the file into a new folder that nobody but this user can enter, made for it alone, in the
// first of the user's cache folder, the session's runtime folder and the temporary folder that
// takes it; none when none does. mkdtemp makes the folder fresh with mode 0700, so no one can have
// put anything in its place.
std::optional<SavedFile> writeIntoFreshFolder(const FileWrite& write) {
    const QString bases[] = {
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
        qEnvironmentVariable("XDG_RUNTIME_DIR"),
        QDir::tempPath(),
    };
    for (const QString& base : bases) {
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            continue;
        QByteArray pattern = QFile::encodeName(QDir::cleanPath(base) + QStringLiteral("/Vantorell-XXXXXX"));
        if (::mkdtemp(pattern.data()) == nullptr)
            continue;
        const QString folder = QFile::decodeName(pattern);
        if (platform::PrivateDirectory::prepare(folder)) {
            try {
                return SavedFile{write(folder), folder};
            } catch (const SystemError&) {
            }
        }
        ::rmdir(pattern.constData());
    }
    return std::nullopt;
}

// Writes a recording whose save folder cannot take it (a full disk, a folder gone or made
// read-only) into the user's own cache folder, or, when that one is refused too (a link, a folder
// of someone else's) or cannot take it, into a fresh private folder: the recording is not lost for
// want of a place. None when nothing takes it.
std::optional<SavedFile> writeIntoFallback(const FileWrite& write) {
    const QString cache = ScreenRecorderService::gifFallbackFolder();
    if (platform::PrivateDirectory::prepare(cache)) {
        try {
            return SavedFile{write(cache), cache};
        } catch (const SystemError&) {
        }
    }
    return writeIntoFreshFolder(write);
}

// Writes the GIF into `folder` or, when that folder cannot take it, where writeIntoFallback puts
// it: the frames exist only in memory. When nothing takes it, the user reads that the recording is
// lost and the save folder's reason.
SavedFile writeGIF(const QByteArray& gif, const QString& folder, const QDateTime& date) {
    const FileWrite write = [&gif, &date](const QString& into) {
        return GIFExporter::write(gif, QUrl::fromLocalFile(into), date);
    };
    try {
        return {write(folder), {}};
    } catch (const SystemError& saveFolderError) {
        if (std::optional<SavedFile> saved = writeIntoFallback(write))
            return std::move(*saved);
        // The loss first, what one reads at a glance; then the system's reason for the save folder.
        throw SystemError(saveFolderError.code(),
                          QStringLiteral("The GIF recording is lost: no folder could take it. ") +
                              saveFolderError.message());
    }
}

} // namespace

QString ScreenRecorderService::gifFallbackFolder() {
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/Vantorell"));
}

// Everything one recording owns. The stream and the audio are declared after the sinks they feed,
// so that they stop before a sink goes away.
struct ScreenRecorderService::Recording {
    RecordingOutputFormat format = RecordingOutputFormat::mp4;
    QString saveFolder;
    std::shared_ptr<platform::MovieWriter> writer;
    std::shared_ptr<GIFFrameCollector> collector;
    std::unique_ptr<platform::FrameStream> stream;
    std::unique_ptr<platform::AudioRecording> audio;
    std::shared_ptr<AudioRoute> audioRoute;
    std::shared_ptr<FrameRoute> frameRoute;
    // How the frames are taken: the part of the desktop, their size, rate and queue.
    platform::FrameStreamConfiguration frames;

    // Ends the capture; a stream that already ended by itself is no reason not to finish.
    void stopCapture() {
        if (audio)
            audio->stop();
        audio.reset();
        stopFrames();
    }
    void stopFrames() {
        if (stream && !framesStopped) {
            framesStopped = true;
            try {
                stream->stop();
            } catch (const platform::DisplayServerError&) {
            }
        }
    }
    bool framesStopped = false;
};

// What a recording takes of the screen: read on the GUI thread from the screen and the desktop
// content, then used by the sinks off it.
struct ScreenRecorderService::Area {
    // Device pixels of the desktop.
    QRect source;
    // The recorded area's size in points, and the screen's pixels to a point.
    QSizeF points;
    double scale = 1.0;
    std::vector<platform::WindowId> excluded;
    QString saveFolder;

    platform::FrameStreamConfiguration frameStream() const {
        platform::FrameStreamConfiguration configuration;
        configuration.sourceRect = source;
        configuration.showsCursor = true;
        configuration.excludedWindows = excluded;
        return configuration;
    }
};

ScreenRecorderService::ScreenRecorderService(AppPreferences& preferences,
                                             platform::DisplayServer* displayServer,
                                             platform::AudioCapture* audioCapture, QObject* parent)
    : ScreenRecorder(parent), preferences_(preferences), displayServer_(displayServer),
      audioCapture_(audioCapture) {
    frameStarter_.setMaxThreadCount(1);
    timer_.setInterval(kElapsedInterval);
    connect(&timer_, &QTimer::timeout, this, &ScreenRecorderService::updateElapsed);
}

ScreenRecorderService::~ScreenRecorderService() = default;

platform::DisplayServer& ScreenRecorderService::displayServer() const {
    return displayServer_ ? *displayServer_ : platform::DisplayServer::shared();
}

platform::AudioCapture& ScreenRecorderService::audioCapture() const {
    if (!audioCapture_) {
        try {
            ownAudioCapture_ = platform::PlatformLoader::audioCapture();
        } catch (const platform::MediaWriterError& error) {
            throw ScreenRecorderError(ScreenRecorderError::Kind::writerSetupFailed, error.description());
        }
        audioCapture_ = ownAudioCapture_.get();
    }
    return *audioCapture_;
}

std::optional<QRectF> ScreenRecorderService::clampedArea(const QRectF& rect, const QSizeF& display) {
    const QRectF area = rect.normalized();
    if (area.width() < minimumAreaSide || area.height() < minimumAreaSide)
        return std::nullopt;
    const double x = std::max(0.0, std::min(display.width() - minimumAreaSide, area.left()));
    const double y = std::max(0.0, std::min(display.height() - minimumAreaSide, area.top()));
    const double right = std::max(x + minimumAreaSide, std::min(display.width(), area.right()));
    const double bottom = std::max(y + minimumAreaSide, std::min(display.height(), area.bottom()));
    return QRectF(x, y, right - x, bottom - y);
}

QSize ScreenRecorderService::mp4PixelSize(const QSizeF& points, double scale) {
    return QSize(madeEven(roundedSide(points.width() * scale)),
                 madeEven(roundedSide(points.height() * scale)));
}

double ScreenRecorderService::gifScale(const QSizeF& points, double scale) {
    const double longest = std::max(points.width(), points.height());
    const double fitting = longest >= 1.0 ? gifMaxDimension / longest : double(gifMaxDimension);
    return std::min(fitting, scale);
}

QSize ScreenRecorderService::gifPixelSize(const QSizeF& points, double scale) {
    return mp4PixelSize(points, gifScale(points, scale));
}

double ScreenRecorderService::gifFrameDelay(double duration, int frameCount) {
    return std::max(std::min(duration / std::max(frameCount, 1), kMaximumGIFDelay), kMinimumGIFDelay);
}

QCoro::Task<bool> ScreenRecorderService::microphoneAllowed(const StartRequest& request) {
    if (request.format != RecordingOutputFormat::mp4 || !request.captureMicrophone)
        co_return false;
    switch (audioCapture().microphoneAuthorization()) {
    case platform::MicrophoneAuthorization::authorized:
        co_return true;
    case platform::MicrophoneAuthorization::notDetermined: {
        QCoro::Task<bool> prompt = audioCapture().requestMicrophoneAccess();
        co_return co_await prompt;
    }
    case platform::MicrophoneAuthorization::denied:
        break;
    }
    co_return false;
}

void ScreenRecorderService::prepareToRecord() {
    // Threads first, here, before the media module begins to load below: the stream's, and the
    // thread that prepares and starts it. Made while the module loads, the stream's frames after
    // the first would wait for the load.
    displayServer().prepareFrameStreamThreads();
    // The frame stream's connection, so that the recording's first frame is taken at the press; a
    // start that comes while it is being made waits for it, rather than making another.
    frameStarter_.start([server = &displayServer()] {
        try {
            server->prepareFrameStream();
        } catch (const platform::DisplayServerError&) {
        }
    });
    // A GIF needs none of the module.
    if (preferences_.recordingFormat() != RecordingOutputFormat::mp4 || std::exchange(moduleRequested_, true))
        return;
    // A module that cannot be opened is reported by the start that needs it.
    platform::MediaModule::openSharedInBackground();
}

QCoro::Task<> ScreenRecorderService::startRecording(StartRequest request) {
    if (isRecording_ || starting_)
        throw ScreenRecorderError(ScreenRecorderError::Kind::alreadyRecording);
    starting_ = true;
    const auto startEnded = qScopeGuard([this] {
        starting_ = false;
        startingRecording_ = nullptr;
        if (!isRecording_)
            endedAt_.reset();
    });
    const platform::MediaTime startedAt = request.startedAt.value_or(platform::steadyClockMicroseconds());
    // A stop from before this start belongs to another one.
    if (endedAt_ && *endedAt_ < startedAt)
        endedAt_.reset();
    const QPointer<QScreen> screen = request.screen;

    const bool mp4 = request.format == RecordingOutputFormat::mp4;
    // The screen and the desktop content are read here, where they live.
    const Area area = recordingArea(request, screen.data());
    auto recording = std::make_unique<Recording>();
    recording->format = request.format;
    recording->saveFolder = area.saveFolder;
    recording->frames = frameStreamFor(area, request.format);
    recording->frameRoute = std::make_shared<FrameRoute>(kFramesWaitingLimit, kFrameBytesWaitingLimit);
    // The frames run from the press on: the stream needs neither the module nor the writer, which
    // open beside it. The sound joins once the writer is there and the server has answered.
    const bool soundAsked = mp4 && (request.captureSystemAudio || request.captureMicrophone);
    if (mp4)
        moduleRequested_ = true;
    QCoro::Task<> framing = startFrames(*recording);
    QCoro::Task<bool> opening = openSink(*recording, area, soundAsked, startedAt);
    std::exception_ptr failure;
    try {
        co_await framing;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await opening;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure) {
        // What the frames' start or the sink's opening began goes with the recording.
        recording->stopCapture();
        std::rethrow_exception(failure);
    }
    startingRecording_ = recording.get();
    if (endedAt_)
        endAt(*endedAt_);
    if (recording->writer)
        recording->frameRoute->attach(
            [writer = recording->writer](platform::VideoFrame frame) { writer->stream(frame); });
    else
        recording->frameRoute->attach(
            [collector = recording->collector](platform::VideoFrame frame) { collector->stream(frame); });

    if (soundAsked) {
        QCoro::Task<bool> asking = microphoneAllowed(request);
        const bool microphone = co_await asking;
        if (request.captureSystemAudio || microphone) {
            QCoro::Task<> joining = joinAudio(*recording, request.captureSystemAudio, microphone);
            co_await joining;
        } else if (!recording->writer->setAudioTracks({})) {
            const QString reason = recording->writer->failure().value_or(QString());
            recording->stopCapture();
            throw ScreenRecorderError(ScreenRecorderError::Kind::writerSetupFailed, reason);
        }
    }

    recording_ = std::move(recording);
    startedAt_ = startedAt;
    failureReported_ = false;
    elapsedSeconds_ = 0.0;
    activeFormat_ = request.format;
    const platform::AudioRecording* audio = recording_->audio.get();
    activeSystemAudio_ = audio && audio->captures(platform::SampleOutputType::audio);
    activeMicrophone_ = audio && audio->captures(platform::SampleOutputType::microphone);
    isRecording_ = true;
    timer_.start();
    updateElapsed();
    emit recordingStateChanged();
}

QCoro::Task<bool> ScreenRecorderService::openSink(Recording& recording, const Area& area, bool withAudio,
                                                  platform::MediaTime startedAt) {
    // Probing the folder, opening the media module (mapping FFmpeg and the sound server's client,
    // the first time) and the file with its encoder take a while: not on this thread. The sink is
    // handed over through this rather than as the work's result, which the pool keeps a while after.
    struct Opened {
        std::shared_ptr<platform::MovieWriter> writer;
        std::shared_ptr<GIFFrameCollector> collector;
        std::shared_ptr<AudioRoute> audioRoute;
    };
    auto opened = std::make_shared<Opened>();
    const RecordingOutputFormat format = recording.format;
    const platform::FrameStreamConfiguration frames = recording.frames;
    QCoro::Task<bool> opening =
        PoolThread::task([opened, folder = area.saveFolder, frames, format, withAudio, startedAt] {
            ensureWritable(folder);
            if (format == RecordingOutputFormat::gif) {
                opened->collector = std::make_shared<GIFFrameCollector>();
                opened->collector->startAt(startedAt);
                return true;
            }
            try {
                platform::MediaModule::shared();
            } catch (const platform::MediaWriterError& error) {
                throw ScreenRecorderError(ScreenRecorderError::Kind::writerSetupFailed, error.description());
            }
            opened->writer = openMP4Writer(folder, frames, withAudio);
            opened->writer->startAt(startedAt);
            if (withAudio) {
                opened->audioRoute = std::make_shared<AudioRoute>();
                opened->audioRoute->writer = opened->writer;
            }
            return true;
        });
    co_await opening;
    recording.writer = std::move(opened->writer);
    recording.collector = std::move(opened->collector);
    recording.audioRoute = std::move(opened->audioRoute);
    co_return true;
}

QCoro::Task<> ScreenRecorderService::startFrames(Recording& recording) {
    platform::FrameStream::Handler handler = [route = recording.frameRoute](platform::VideoFrame frame) {
        route->deliver(std::move(frame));
    };
    try {
        recording.stream = displayServer().makeFrameStream(recording.frames, std::move(handler));
    } catch (const platform::DisplayServerError& error) {
        throw SystemError(error.code(), error.description());
    }
    // The stream connects to the display server on a connection of its own and takes its first
    // picture before it returns: not on this thread either. What this thread asked of the server
    // (the selection taken away) reaches it first, so that the first picture is the screen the
    // user sees.
    QGuiApplication::sync();
    QFuture<PoolThread::Outcome<bool>> running =
        QtConcurrent::run(&frameStarter_, [stream = recording.stream.get()]() -> PoolThread::Outcome<bool> {
            try {
                stream->start();
            } catch (const platform::DisplayServerError& error) {
                return std::make_exception_ptr(SystemError(error.code(), error.description()));
            } catch (...) {
                return std::current_exception();
            }
            return true;
        });
    QCoro::Task<bool> starting = PoolThread::outcomeOf(std::move(running));
    co_await starting;
}

void ScreenRecorderService::endAt(platform::MediaTime moment) {
    // Also before the start is called: the caller may still be getting it ready. While recording,
    // for the stop that follows: a moment from before the recording began is no stop of it.
    Recording* recording = startingRecording_;
    if (isRecording_) {
        if (!startedAt_ || moment < *startedAt_)
            return;
        recording = recording_.get();
    }
    endedAt_ = moment;
    if (!recording)
        return;
    if (recording->writer)
        recording->writer->endAt(moment);
    if (recording->collector)
        recording->collector->endAt(moment);
}

QCoro::Task<> ScreenRecorderService::joinAudio(Recording& recording, bool systemAudio, bool microphone) {
    // Connecting waits for the sound server, which may answer late or never (the capture gives
    // up within its limit): not on this thread. The sources that open are recorded; one that
    // does not is no reason to record nothing.
    platform::AudioCapture* capture = &audioCapture();
    // The service may go (the app quitting) while the connection is still being made.
    std::shared_ptr<platform::AudioCapture> keptAlive = ownAudioCapture_;
    // Handed over through this rather than as the work's result, which the pool keeps a while
    // after: the recording must end when its owner lets it go.
    auto opened = std::make_shared<std::unique_ptr<platform::AudioRecording>>();
    QCoro::Task<bool> connecting =
        PoolThread::task([capture, keptAlive, systemAudio, microphone, route = recording.audioRoute, opened] {
            try {
                *opened = capture->start(
                    systemAudio, microphone,
                    [route](const platform::AudioSampleBuffer& buffer, platform::SampleOutputType type) {
                        route->deliver(buffer, type);
                    });
            } catch (const platform::AudioCaptureError&) {
            }
            return true;
        });
    co_await connecting;
    recording.audio = std::move(*opened);
    const platform::AudioRecording* audio = recording.audio.get();
    const platform::MovieWriter::AudioTracks tracks{
        audio && audio->captures(platform::SampleOutputType::audio),
        audio && audio->captures(platform::SampleOutputType::microphone)};
    if (!recording.writer->setAudioTracks(tracks)) {
        const QString failure = recording.writer->failure().value_or(QString());
        recording.stopCapture();
        throw ScreenRecorderError(ScreenRecorderError::Kind::writerSetupFailed, failure);
    }
}

ScreenRecorderService::Area ScreenRecorderService::recordingArea(const StartRequest& request,
                                                                 QScreen* screen) {
    platform::DesktopContent content;
    try {
        content = displayServer().desktopContent();
    } catch (const platform::DisplayServerError& error) {
        throw ScreenCaptureError::captureFailed(error.description());
    }
    if (content.displays.empty())
        throw ScreenCaptureError::noDisplayFound();
    const platform::Display* shown = ScreenCaptureService::displayShowing(screen, content.displays);
    const platform::Display* display = shown ? shown : &content.displays.front();

    Area result;
    if (!request.excludedWindowIDs.empty()) {
        // Taken as asked, also a window not listed yet: the pill is shown just before the start,
        // and on a busy machine the server may map it only after the first frames. The stream
        // leaves it out once it appears.
        result.excluded = request.excludedWindowIDs;
    } else {
        result.excluded = ScreenCaptureService::vantorellExcludedWindows(content);
    }

    result.scale = screen ? screen->devicePixelRatio() : 1.0;
    const QSizeF displayPoints = ScreenCaptureService::displayPoints(
        *display, content.displays, result.scale, shown ? QList<QScreen*>{screen} : QList<QScreen*>{});
    const std::optional<QRectF> area =
        request.localCropRect ? clampedArea(QRectF(*request.localCropRect), displayPoints) : std::nullopt;
    result.points = area ? area->size() : displayPoints;
    result.source = display->geometry;
    if (area) {
        const QPoint origin(flooredToInt(area->x() * result.scale, 0, INT_MAX, 0),
                            flooredToInt(area->y() * result.scale, 0, INT_MAX, 0));
        result.source = QRect(display->geometry.topLeft() + origin,
                              QSize(std::max(1, roundedSide(result.points.width() * result.scale)),
                                    std::max(1, roundedSide(result.points.height() * result.scale)))) &
                        display->geometry;
    }
    result.saveFolder =
        request.saveFolder.isEmpty() ? preferences_.saveFolderURL().toLocalFile() : request.saveFolder;
    return result;
}

platform::FrameStreamConfiguration ScreenRecorderService::frameStreamFor(const Area& area,
                                                                         RecordingOutputFormat format) {
    platform::FrameStreamConfiguration configuration = area.frameStream();
    if (format == RecordingOutputFormat::mp4) {
        configuration.outputSize = mp4PixelSize(area.points, area.scale);
        configuration.framesPerSecond = mp4FramesPerSecond;
        configuration.queueDepth = mp4QueueDepth;
    } else {
        configuration.outputSize = gifPixelSize(area.points, area.scale);
        configuration.framesPerSecond = gifFramesPerSecond;
        configuration.queueDepth = gifQueueDepth;
    }
    return configuration;
}

std::shared_ptr<platform::MovieWriter>
ScreenRecorderService::openMP4Writer(const QString& folder, const platform::FrameStreamConfiguration& frames,
                                     bool withAudio) {
    const QString path =
        QDir(folder).filePath(ImageExporter::recordingFilename(QDateTime::currentDateTime()));
    try {
        // With sound, its tracks are named once the sound server has answered.
        QString failure;
        std::shared_ptr<platform::MovieWriter> writer = platform::MediaModule::shared().openMovieWriter(
            path, frames.outputSize.width(), frames.outputSize.height(),
            withAudio ? std::nullopt : std::optional(platform::MovieWriter::AudioTracks{}),
            frames.framesPerSecond, failure);
        if (!writer)
            throw platform::MediaWriterError(failure);
        return writer;
    } catch (const platform::MediaWriterError& error) {
        throw ScreenRecorderError(ScreenRecorderError::Kind::writerSetupFailed, error.description());
    }
}

void ScreenRecorderService::updateElapsed() {
    if (!startedAt_)
        return;
    elapsedSeconds_ = double(platform::steadyClockMicroseconds() - *startedAt_) / 1e6;
    emit elapsedSecondsChanged();
    // A file that can no longer be written (a full disk) or kept (its folder gone) ends the
    // recording at once.
    if (isRecording_ && recording_ && recording_->writer && !failureReported_ &&
        (recording_->writer->failure() || !QFileInfo(recording_->saveFolder).isDir())) {
        failureReported_ = true;
        emit writingFailed();
    }
}

QCoro::Task<RecordingResult> ScreenRecorderService::stopRecording() {
    if (!isRecording_ || !recording_)
        throw ScreenRecorderError(ScreenRecorderError::Kind::notRecording);
    const RecordingOutputFormat format = activeFormat_;
    const bool systemAudio = activeSystemAudio_;
    const bool microphone = activeMicrophone_;
    QString folder = recording_->saveFolder;
    if (folder.isEmpty())
        folder = preferences_.saveFolderURL().toLocalFile();
    timer_.stop();
    const platform::MediaTime stoppedAt = endedAt_.value_or(platform::steadyClockMicroseconds());
    const double duration = startedAt_ ? double(stoppedAt - *startedAt_) / 1e6 : elapsedSeconds_;
    updateElapsed();
    startedAt_.reset();
    endedAt_.reset();

    isRecording_ = false;
    activeSystemAudio_ = false;
    activeMicrophone_ = false;
    std::unique_ptr<Recording> recording = std::move(recording_);
    emit recordingStateChanged();
    // Nothing the capture delivers from after the stop goes into the file.
    if (recording->writer)
        recording->writer->endAt(stoppedAt);
    if (recording->collector)
        recording->collector->endAt(stoppedAt);

    // From here a new recording may start; this one finishes with what it took. The sound server
    // hands over what it heard a little later: the picture stops at once, the sound once it has
    // caught up with the stop (within limits).
    if (recording->audio) {
        recording->stopFrames();
        platform::AudioRecording* audio = recording->audio.get();
        QCoro::Task<bool> draining = PoolThread::task(
            [audio, stoppedAt] { return audio->waitForSoundUntil(stoppedAt, kAudioDrainLimit); });
        co_await draining;
    }
    recording->stopCapture();
    if (format == RecordingOutputFormat::gif) {
        QCoro::Task<RecordingResult> finishing = finishGIF(std::move(recording), folder, duration, stoppedAt);
        co_return co_await finishing;
    }
    QCoro::Task<RecordingResult> finishing =
        finishMP4(std::move(recording), duration, systemAudio, microphone);
    co_return co_await finishing;
}

std::vector<double> ScreenRecorderService::gifFrameDurations(const std::vector<platform::MediaTime>& times,
                                                             platform::MediaTime endTime) {
    std::vector<double> durations;
    durations.reserve(times.size());
    for (std::size_t index = 0; index < times.size(); ++index) {
        const platform::MediaTime until = index + 1 < times.size() ? times[index + 1] : endTime;
        durations.push_back(double(std::max<platform::MediaTime>(until - times[index], 0)) / 1e6);
    }
    return durations;
}

QCoro::Task<RecordingResult> ScreenRecorderService::finishGIF(std::unique_ptr<Recording> recording,
                                                              QString folder, double duration,
                                                              platform::MediaTime stoppedAt) {
    if (!recording->collector)
        throw ScreenRecorderError(ScreenRecorderError::Kind::notRecording);
    auto frames = std::make_shared<std::vector<GIFFrameCollector::Frame>>(recording->collector->takeFrames());
    const platform::MediaTime shownUntil = recording->collector->shownUntil();
    recording.reset();
    if (frames->empty())
        throw ScreenRecorderError(ScreenRecorderError::Kind::noFramesCaptured);
    // Frames come only when the picture changed: each one lasts until the next, the last until
    // the stop.
    std::vector<platform::MediaTime> times;
    for (const GIFFrameCollector::Frame& frame : *frames)
        times.push_back(frame.time);
    // The last frame lasts until the stop: on a busy machine the stream may have taken nothing for
    // a while before it. One taken after it (the first, which is kept whenever it comes) is shown
    // for one frame interval.
    const platform::MediaTime endTime =
        times.back() < stoppedAt
            ? stoppedAt
            : std::max(shownUntil, times.back() + platform::MediaTime(1'000'000 / gifFramesPerSecond));
    const std::vector<double> durations = gifFrameDurations(times, endTime);
    const QDateTime now = QDateTime::currentDateTime();
    QCoro::Task<SavedFile> saving = PoolThread::task([frames, folder, durations, now] {
        const QByteArray gif = GIFExporter::encode(
            qsizetype(frames->size()),
            [&frames](qsizetype index) { return (*frames)[std::size_t(index)].expanded(); }, durations, 0,
            gifMaxDimension);
        return writeGIF(gif, folder, now);
    });
    const SavedFile saved = co_await saving;
    RecordingResult result;
    result.fileURL = saved.file;
    result.fallbackFolder = saved.fallbackFolder;
    result.format = RecordingOutputFormat::gif;
    result.duration = duration;
    if (QImage first = frames->front().expanded(); !first.isNull())
        result.thumbnail = std::move(first);
    co_return result;
}

QCoro::Task<RecordingResult> ScreenRecorderService::finishMP4(std::unique_ptr<Recording> recording,
                                                              double duration, bool systemAudio,
                                                              bool microphone) {
    std::shared_ptr<platform::MovieWriter> writer = recording->writer;
    const QString saveFolder = recording->saveFolder;
    recording.reset();
    if (!writer)
        throw ScreenRecorderError(ScreenRecorderError::Kind::notRecording);
    QCoro::Task<platform::MovieWriter::FinishSummary> finishing =
        PoolThread::task([writer] { return writer->finish(); });
    auto summary = co_await finishing;
    std::optional<QString> failure = writer->failure();
    const std::optional<platform::MediaTime> soundEndsEarlyAt = writer->soundEndsEarlyAt();
    QString path = writer->outputPath();
    QString fallbackFolder;
    if (failure && !summary.hasVideo) {
        // Written, but its name could not be given to it (its folder gone): it goes where a GIF
        // whose folder refuses it goes.
        QCoro::Task<std::optional<SavedFile>> keeping = PoolThread::task([writer] {
            return writeIntoFallback([&writer](const QString& folder) {
                if (std::optional<QString> kept = writer->keepIn(folder))
                    return QUrl::fromLocalFile(*kept);
                throw SystemError(0, folder);
            });
        });
        if (const std::optional<SavedFile> kept = co_await keeping) {
            path = kept->file.toLocalFile();
            fallbackFolder = kept->fallbackFolder;
            summary = writer->finish();
            if (!QFileInfo(saveFolder).isDir())
                failure = saveFolderGone();
        }
    }
    writer.reset();
    // Nothing kept: the user learns what stopped the writing.
    if (failure && !summary.hasVideo)
        throw SystemError(0, *failure);
    if (!summary.hasVideo) {
        // The writer leaves nothing behind without a frame; this covers a file it could not remove.
        QFile::remove(path);
        throw ScreenRecorderError(ScreenRecorderError::Kind::noFramesCaptured);
    }
    if (summary.hasSystemAudio && summary.hasMicAudio) {
        QCoro::Task<bool> mixing = PoolThread::task(
            [path] { return platform::MediaModule::shared().mixAudioTracksIntoSingleTrackIfPossible(path); });
        co_await mixing;
    }
    RecordingResult result;
    result.fileURL = QUrl::fromLocalFile(path);
    result.format = RecordingOutputFormat::mp4;
    result.duration = duration;
    result.fallbackFolder = fallbackFolder;
    // What was written up to the failure is the movie; the user learns why it ends there.
    result.stoppedEarlyBecause = failure.value_or(QString());
    if (soundEndsEarlyAt)
        result.soundEndsEarlyAt = double(*soundEndsEarlyAt) / 1e6;
    QCoro::Task<std::optional<QImage>> thumbnailing =
        PoolThread::task([path] { return platform::MediaModule::shared().generateThumbnail(path); });
    result.thumbnail = co_await thumbnailing;
    result.capturedSystemAudio = summary.hasSystemAudio && systemAudio;
    result.capturedMicrophone = summary.hasMicAudio && microphone;
    co_return result;
}

QString ScreenRecorderService::saveFolderGone() {
    return QStringLiteral("The save folder is gone");
}

QCoro::Task<> ScreenRecorderService::finishRecording() {
    QCoro::Task<RecordingResult> stopping = stopRecording();
    co_await stopping;
}

} // namespace vantorell
