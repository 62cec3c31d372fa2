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
#include "Vantorell/Services/Recording/FrameRoute.h"
#include "Vantorell/Services/Recording/GIFFrameCollector.h"
#include "Vantorell/Services/Recording/RecordingFallbackFolder.h"
#include "Vantorell/Services/Recording/RecordingFinisher.h"
#include "Vantorell/Services/Recording/RecordingGeometry.h"
#include "Vantorell/Services/Recording/ScreenRecorderError.h"
#include "Vantorell/Services/Recording/SoundStandby.h"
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
#include <QThreadPool>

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
// How long a connection to the sound server is kept for a next recording that does not come.
constexpr auto kStandbyIdleLimit = std::chrono::minutes(2);

// The capture the recorder was given, or the system's own, made from the media module (which may
// still be loading: call it on the pool) and kept by what it is made for.
SoundStandby::Capture captureFrom(platform::AudioCapture* given) {
    if (given)
        return {given, nullptr};
    std::shared_ptr<platform::AudioCapture> own = platform::PlatformLoader::audioCapture();
    return {own.get(), own};
}

} // namespace

// Everything one recording owns. The stream and the audio are declared after the sinks they feed,
// so that they stop before a sink goes away.
struct ScreenRecorderService::Recording {
    RecordingOutputFormat format = RecordingOutputFormat::mp4;
    QString saveFolder;
    std::shared_ptr<platform::MovieWriter> writer;
    std::shared_ptr<GIFFrameCollector> collector;
    std::unique_ptr<platform::FrameStream> stream;
    // The sound's connection, which passes it on to the writer; the capture it made is `audio`.
    std::shared_ptr<SoundStandby> sound;
    std::unique_ptr<platform::AudioRecording> audio;
    // Sound was asked for: a movie without it says so.
    bool soundAsked = false;
    std::shared_ptr<FrameRoute> frameRoute;
    // How the frames are taken: the part of the desktop, their size, rate and queue.
    platform::FrameStreamConfiguration frames;

    // Ends the capture; a stream that already ended by itself is no reason not to finish.
    void stopCapture() {
        if (audio)
            audio->stop();
        audio.reset();
        if (sound)
            sound->close();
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

// The sound server kept ready for the system's audio by a connection made on the pool; closed on
// the GUI thread, also while it is still being made.
struct ScreenRecorderService::SoundReadiness {
    std::mutex lock;
    bool closed = false;
    // Declared before the connection it made, so that it goes after it.
    std::shared_ptr<platform::AudioCapture> capture;
    std::unique_ptr<platform::AudioRecording> held;

    void close() {
        std::unique_ptr<platform::AudioRecording> ending;
        std::shared_ptr<platform::AudioCapture> owner;
        {
            std::lock_guard guard(lock);
            closed = true;
            ending = std::move(held);
            owner = std::move(capture);
        }
        // A connection still being made ends itself once it is there.
        if (ending)
            ending->stop();
    }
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
    standbyIdle_.setSingleShot(true);
    standbyIdle_.setInterval(kStandbyIdleLimit);
    connect(&standbyIdle_, &QTimer::timeout, this, &ScreenRecorderService::closeStandby);
    timer_.setInterval(kElapsedInterval);
    connect(&timer_, &QTimer::timeout, this, &ScreenRecorderService::updateElapsed);
}

ScreenRecorderService::~ScreenRecorderService() {
    closeStandby();
    if (soundReadiness_)
        soundReadiness_->close();
}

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

void ScreenRecorderService::prepareAtLaunch() {
    keepSoundReady();
}

void ScreenRecorderService::openModuleInBackground() {
    // A module that cannot be opened is reported by the start that needs it.
    if (!std::exchange(moduleRequested_, true))
        platform::MediaModule::openSharedInBackground();
}

void ScreenRecorderService::keepSoundReady() {
    const bool wanted =
        preferences_.recordingFormat() == RecordingOutputFormat::mp4 && preferences_.recordSystemAudio();
    if (!wanted) {
        if (soundReadiness_)
            std::exchange(soundReadiness_, nullptr)->close();
        return;
    }
    if (soundReadiness_)
        return;
    // The system's capture comes from the media module.
    if (!audioCapture_)
        openModuleInBackground();
    soundReadiness_ = std::make_shared<SoundReadiness>();
    // Connecting waits for the module and the server (within the capture's limit): on the pool.
    QThreadPool::globalInstance()->start([ready = soundReadiness_, given = audioCapture_] {
        SoundStandby::Capture capture;
        std::unique_ptr<platform::AudioRecording> held;
        try {
            capture = captureFrom(given);
            held = capture.first->keepSystemAudioReady();
        } catch (...) {
            // No module or no sound server: a recording connects as its selection opens.
        }
        std::unique_lock guard(ready->lock);
        if (ready->closed) {
            guard.unlock();
            if (held)
                held->stop();
            return;
        }
        ready->held = std::move(held);
        ready->capture = std::move(capture.second);
    });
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
    // The preferences may have changed since launch.
    keepSoundReady();
    // A GIF needs none of the module, nor sound.
    if (preferences_.recordingFormat() != RecordingOutputFormat::mp4)
        return;
    openModuleInBackground();
    // The sound server is connected to now, so that the sound of the recording's first moments
    // reaches it. The microphone only where it needs no asking.
    const bool systemAudio = preferences_.recordSystemAudio();
    const bool microphone = preferences_.recordMicrophone() && microphoneAuthorizedWithoutAsking();
    if (systemAudio || microphone)
        standbyFor(systemAudio, microphone);
}

void ScreenRecorderService::cancelPreparation() {
    // The system's sound stays connected a while for a selection opened again; the microphone
    // is let go at once.
    if (standby_ && keepsForNext(*standby_))
        standbyIdle_.start();
    else
        closeStandby();
}

void ScreenRecorderService::closeStandby() {
    standbyIdle_.stop();
    if (standby_)
        std::exchange(standby_, nullptr)->close();
}

bool ScreenRecorderService::keepsForNext(const SoundStandby& sound) const {
    return !sound.takesMicrophone() && preferences_.recordingFormat() == RecordingOutputFormat::mp4 &&
           sound.wants(preferences_.recordSystemAudio(), false) && !preferences_.recordMicrophone();
}

bool ScreenRecorderService::microphoneAuthorizedWithoutAsking() const {
    // The system's own capture, before its module is open, is the sound server's, which asks
    // nothing.
    if (!audioCapture_)
        return true;
    return audioCapture_->microphoneAuthorization() == platform::MicrophoneAuthorization::authorized;
}

std::shared_ptr<SoundStandby> ScreenRecorderService::standbyFor(bool systemAudio, bool microphone) {
    standbyIdle_.stop();
    if (standby_ && standby_->wants(systemAudio, microphone))
        return standby_;
    closeStandby();
    standby_ = std::make_shared<SoundStandby>(systemAudio, microphone);
    standby_->connect([given = audioCapture_] { return captureFrom(given); });
    return standby_;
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
    recording->soundAsked = soundAsked;
    // A connection made ahead for sound this recording does not take goes now.
    if (!soundAsked)
        closeStandby();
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
    };
    auto opened = std::make_shared<Opened>();
    const RecordingOutputFormat format = recording.format;
    const platform::FrameStreamConfiguration frames = recording.frames;
    // The frames that waited go to the sink from here, as soon as it is open: on a busy machine
    // the start's thread may wait a while to go on, and the frames waiting meanwhile are thinned
    // out to stay within their memory.
    QCoro::Task<bool> opening = PoolThread::task(
        [opened, route = recording.frameRoute, folder = area.saveFolder, frames, format, withAudio, startedAt] {
            RecordingFallbackFolder::ensureWritable(folder);
            if (format == RecordingOutputFormat::gif) {
                opened->collector = std::make_shared<GIFFrameCollector>();
                opened->collector->startAt(startedAt);
                route->attach([collector = opened->collector](platform::VideoFrame frame) {
                    collector->stream(frame);
                });
                return true;
            }
            try {
                platform::MediaModule::shared();
            } catch (const platform::MediaWriterError& error) {
                throw ScreenRecorderError(ScreenRecorderError::Kind::writerSetupFailed, error.description());
            }
            opened->writer = openMP4Writer(folder, frames, withAudio);
            opened->writer->startAt(startedAt);
            route->attach([writer = opened->writer](platform::VideoFrame frame) { writer->stream(frame); });
            return true;
        });
    co_await opening;
    recording.writer = std::move(opened->writer);
    recording.collector = std::move(opened->collector);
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
    // The connection made as the selection opened, or one made now when the sources asked differ;
    // the sound it holds from before the start goes to the writer, which cuts it at the start.
    std::shared_ptr<SoundStandby> sound = standbyFor(systemAudio, microphone);
    standby_.reset();
    recording.sound = sound;
    sound->attach(recording.writer);
    // Connecting waits for the sound server, which may answer late or never (the capture gives
    // up within its limit). The sources that open are recorded; one that does not is no reason
    // to record nothing.
    QFuture<void> connected = sound->connected();
    co_await connected;
    recording.audio = sound->takeRecording();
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
        // The windows are listed only to find the app's own to leave out where the caller names
        // none: a dozen round trips to a server that is slow to answer on a busy machine, between
        // the user's press and the first frame.
        if (request.excludedWindowIDs.empty())
            content = displayServer().desktopContent();
        else
            content.displays = displayServer().displays();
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
        request.localCropRect ? RecordingGeometry::clampedArea(QRectF(*request.localCropRect), displayPoints)
                              : std::nullopt;
    result.points = area ? area->size() : displayPoints;
    result.source = display->geometry;
    if (area) {
        const QPoint origin(flooredToInt(area->x() * result.scale, 0, INT_MAX, 0),
                            flooredToInt(area->y() * result.scale, 0, INT_MAX, 0));
        result.source =
            QRect(display->geometry.topLeft() + origin,
                  QSize(std::max(1, RecordingGeometry::roundedSide(result.points.width() * result.scale)),
                        std::max(1, RecordingGeometry::roundedSide(result.points.height() * result.scale)))) &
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
        configuration.outputSize = RecordingGeometry::mp4PixelSize(area.points, area.scale);
        configuration.framesPerSecond = mp4FramesPerSecond;
        configuration.queueDepth = mp4QueueDepth;
    } else {
        configuration.outputSize = RecordingGeometry::gifPixelSize(area.points, area.scale);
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
    // The system's sound stays connected for the next recording, so that its first moments have
    // it too; the microphone is let go.
    if (recording->sound && keepsForNext(*recording->sound)) {
        recording->sound->detach(std::move(recording->audio));
        closeStandby();
        standby_ = std::exchange(recording->sound, nullptr);
        standbyIdle_.start();
    }
    recording->stopCapture();
    // The stream and the sound go before the file is finished.
    if (format == RecordingOutputFormat::gif) {
        std::shared_ptr<GIFFrameCollector> collector = recording->collector;
        recording.reset();
        QCoro::Task<RecordingResult> finishing =
            RecordingFinisher::finishGIF(std::move(collector), folder, duration, stoppedAt);
        co_return co_await finishing;
    }
    RecordingFinisher::MP4 movie{recording->writer, recording->saveFolder, recording->soundAsked};
    recording.reset();
    QCoro::Task<RecordingResult> finishing =
        RecordingFinisher::finishMP4(std::move(movie), duration, systemAudio, microphone);
    co_return co_await finishing;
}

QCoro::Task<> ScreenRecorderService::finishRecording() {
    QCoro::Task<RecordingResult> stopping = stopRecording();
    co_await stopping;
}

} // namespace vantorell
