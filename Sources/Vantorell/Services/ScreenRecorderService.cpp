#include "Vantorell/Services/ScreenRecorderService.h"

#include "Platform/Media/MediaWriterError.h"
#include "Platform/MediaModule.h"
#include "Platform/MovieWriter.h"
#include "Vantorell/Services/GIFFrameCollector.h"
#include "Vantorell/Services/ScreenCaptureError.h"
#include "Vantorell/Services/ScreenCaptureService.h"
#include "Vantorell/Services/ScreenCoordinateHelper.h"
#include "Vantorell/Services/ScreenRecorderError.h"
#include "VantorellCore/Export/GIFExporter.h"
#include "VantorellCore/Export/ImageExporter.h"
#include "VantorellCore/Export/SaveFolder.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Support/Rounding.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <variant>

namespace vantorell {

namespace {

constexpr auto kElapsedInterval = std::chrono::milliseconds(200);
constexpr double kMinimumGIFDelay = 0.05;
constexpr double kMaximumGIFDelay = 0.18;

int roundedSide(double value) {
    return roundedToInt(value, 0, INT_MAX, 0);
}

// Runs `work` on the shared pool and hands back its result or its exception on this thread.
template <typename Work> auto offMainThread(Work work) -> QCoro::Task<std::invoke_result_t<Work>> {
    using Result = std::invoke_result_t<Work>;
    using Outcome = std::variant<Result, std::exception_ptr>;
    // Named rather than a temporary of the co_await: the compiler mishandles those temporaries.
    const QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() mutable -> Outcome {
        try {
            return work();
        } catch (...) {
            return std::current_exception();
        }
    });
    Outcome outcome = co_await future;
    if (auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    co_return std::get<Result>(std::move(outcome));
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
    std::unique_ptr<platform::AudioRecording> audio;

    // Ends the capture; a stream that already ended by itself is no reason not to finish.
    void stopCapture() {
        if (audio)
            audio->stop();
        audio.reset();
        if (stream) {
            try {
                stream->stop();
            } catch (const platform::DisplayServerError&) {
            }
        }
    }
};

ScreenRecorderService::ScreenRecorderService(platform::DisplayServer* displayServer,
                                             platform::AudioCapture* audioCapture, QObject* parent)
    : ScreenRecorder(parent), displayServer_(displayServer), audioCapture_(audioCapture) {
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
            ownAudioCapture_ = platform::MediaModule::shared().makeAudioCapture();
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
    return QRectF(x, y, std::min(display.width() - x, area.width()),
                  std::min(display.height() - y, area.height()));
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

QCoro::Task<> ScreenRecorderService::startRecording(StartRequest request) {
    if (isRecording_ || starting_)
        throw ScreenRecorderError(ScreenRecorderError::Kind::alreadyRecording);
    starting_ = true;
    const auto startEnded = qScopeGuard([this] { starting_ = false; });
    const QPointer<QScreen> screen = request.screen;

    QCoro::Task<bool> asking = microphoneAllowed(request);
    const bool microphone = co_await asking;
    std::unique_ptr<Recording> recording = prepare(request, screen.data(), microphone);
    try {
        recording->stream->start();
    } catch (const platform::DisplayServerError& error) {
        recording->stopCapture();
        throw SystemError(error.code(), error.description());
    }

    recording_ = std::move(recording);
    clock_.start();
    elapsedSeconds_ = 0.0;
    activeFormat_ = request.format;
    activeSystemAudio_ = request.format == RecordingOutputFormat::mp4 && request.captureSystemAudio;
    activeMicrophone_ = microphone;
    isRecording_ = true;
    timer_.start();
    emit elapsedSecondsChanged();
    emit recordingStateChanged();
}

std::unique_ptr<ScreenRecorderService::Recording>
ScreenRecorderService::prepare(const StartRequest& request, QScreen* screen, bool microphone) {
    platform::ShareableContent content;
    try {
        content = displayServer().shareableContent();
    } catch (const platform::DisplayServerError& error) {
        throw ScreenCaptureError::captureFailed(error.description());
    }
    if (content.displays.empty())
        throw ScreenCaptureError::noDisplayFound();
    const auto id = ScreenCoordinateHelper::displayID(screen, content.displays);
    auto display =
        std::find_if(content.displays.begin(), content.displays.end(),
                     [&](const platform::Display& candidate) { return id && candidate.id == *id; });
    if (display == content.displays.end())
        display = content.displays.begin();

    std::vector<platform::WindowId> excluded;
    if (!request.excludedWindowIDs.empty()) {
        const std::set<platform::WindowId> wanted(request.excludedWindowIDs.begin(),
                                                  request.excludedWindowIDs.end());
        for (const platform::WindowInfo& window : content.windows) {
            if (wanted.count(window.id))
                excluded.push_back(window.id);
        }
    } else {
        excluded = ScreenCaptureService::vantorellExcludedWindows(content);
    }

    const double scale = screen ? screen->devicePixelRatio() : 1.0;
    // The display's size in points is that of the screen showing it.
    const QSizeF displayPoints = screen && id == display->id ? QSizeF(screen->geometry().size())
                                                             : QSizeF(display->geometry.size()) / scale;
    const std::optional<QRectF> area =
        request.localCropRect ? clampedArea(QRectF(*request.localCropRect), displayPoints) : std::nullopt;
    const QSizeF points = area ? area->size() : displayPoints;
    QRect source = display->geometry;
    if (area) {
        const QPoint origin(flooredToInt(area->x() * scale, 0, INT_MAX, 0),
                            flooredToInt(area->y() * scale, 0, INT_MAX, 0));
        source = QRect(display->geometry.topLeft() + origin,
                       QSize(std::max(1, roundedSide(points.width() * scale)),
                             std::max(1, roundedSide(points.height() * scale)))) &
                 display->geometry;
    }

    const QString folder = request.saveFolder.isEmpty()
                               ? AppPreferences::shared().saveFolderURL().toLocalFile()
                               : request.saveFolder;
    SaveFolder::createIfMissing(folder);

    auto recording = std::make_unique<Recording>();
    recording->format = request.format;
    recording->saveFolder = folder;
    platform::FrameStreamConfiguration configuration;
    configuration.sourceRect = source;
    configuration.showsCursor = true;
    configuration.excludedWindows = excluded;
    platform::FrameStream::Handler handler;
    if (request.format == RecordingOutputFormat::mp4) {
        configuration.outputSize = mp4PixelSize(points, scale);
        configuration.framesPerSecond = mp4FramesPerSecond;
        configuration.queueDepth = mp4QueueDepth;
        const QString path = QDir(folder).filePath(ImageExporter::defaultVideoFilename(
            QStringLiteral("Vantorell-Recording"), QDateTime::currentDateTime()));
        try {
            // The first recording opens the media module.
            QString failure;
            recording->writer = platform::MediaModule::shared().openMovieWriter(
                path, configuration.outputSize.width(), configuration.outputSize.height(),
                request.captureSystemAudio, microphone, failure);
            if (!recording->writer)
                throw platform::MediaWriterError(failure);
        } catch (const platform::MediaWriterError& error) {
            throw ScreenRecorderError(ScreenRecorderError::Kind::writerSetupFailed, error.description());
        }
        handler = [writer = recording->writer](platform::VideoFrame frame) { writer->stream(frame); };
    } else {
        configuration.outputSize = gifPixelSize(points, scale);
        configuration.framesPerSecond = gifFramesPerSecond;
        configuration.queueDepth = gifQueueDepth;
        recording->collector = std::make_shared<GIFFrameCollector>();
        handler = [collector = recording->collector](platform::VideoFrame frame) {
            collector->stream(frame);
        };
    }

    // From here a failure drops the recording, whose writer removes the file it had begun.
    try {
        recording->stream = displayServer().makeFrameStream(configuration, std::move(handler));
        const bool systemAudio = request.format == RecordingOutputFormat::mp4 && request.captureSystemAudio;
        if (systemAudio || microphone) {
            recording->audio =
                audioCapture().start(systemAudio, microphone,
                                     [writer = recording->writer](const platform::AudioSampleBuffer& buffer,
                                                                  platform::SampleOutputType type) {
                                         writer->stream(buffer, type);
                                     });
        }
    } catch (const platform::DisplayServerError& error) {
        throw SystemError(error.code(), error.description());
    } catch (const platform::AudioCaptureError& error) {
        throw SystemError(0, error.description());
    }
    return recording;
}

void ScreenRecorderService::updateElapsed() {
    if (!clock_.isValid())
        return;
    elapsedSeconds_ = double(clock_.nsecsElapsed()) / 1e9;
    emit elapsedSecondsChanged();
}

QCoro::Task<RecordingResult> ScreenRecorderService::stopRecording() {
    if (!isRecording_ || !recording_)
        throw ScreenRecorderError(ScreenRecorderError::Kind::notRecording);
    const RecordingOutputFormat format = activeFormat_;
    const bool systemAudio = activeSystemAudio_;
    const bool microphone = activeMicrophone_;
    QString folder = recording_->saveFolder;
    if (folder.isEmpty())
        folder = AppPreferences::shared().saveFolderURL().toLocalFile();
    timer_.stop();
    const double duration = clock_.isValid() ? double(clock_.nsecsElapsed()) / 1e9 : elapsedSeconds_;
    updateElapsed();
    clock_.invalidate();

    isRecording_ = false;
    activeSystemAudio_ = false;
    activeMicrophone_ = false;
    std::unique_ptr<Recording> recording = std::move(recording_);
    emit recordingStateChanged();

    // From here a new recording may start; this one finishes with what it took.
    recording->stopCapture();
    if (format == RecordingOutputFormat::gif) {
        QCoro::Task<RecordingResult> finishing = finishGIF(std::move(recording), folder, duration);
        co_return co_await finishing;
    }
    QCoro::Task<RecordingResult> finishing =
        finishMP4(std::move(recording), duration, systemAudio, microphone);
    co_return co_await finishing;
}

QCoro::Task<RecordingResult> ScreenRecorderService::finishGIF(std::unique_ptr<Recording> recording,
                                                              QString folder, double duration) {
    if (!recording->collector)
        throw ScreenRecorderError(ScreenRecorderError::Kind::notRecording);
    auto frames = std::make_shared<std::vector<GIFFrameCollector::Frame>>(recording->collector->takeFrames());
    recording.reset();
    if (frames->empty())
        throw ScreenRecorderError(ScreenRecorderError::Kind::noFramesCaptured);
    const double delay = gifFrameDelay(duration, int(frames->size()));
    const QDateTime now = QDateTime::currentDateTime();
    QCoro::Task<QUrl> saving = offMainThread([frames, folder, delay, now] {
        return GIFExporter::save(
            qsizetype(frames->size()),
            [&frames](qsizetype index) { return (*frames)[std::size_t(index)].expanded(); },
            QUrl::fromLocalFile(folder), delay, gifMaxDimension, now);
    });
    const QUrl file = co_await saving;
    RecordingResult result;
    result.fileURL = file;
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
    recording.reset();
    if (!writer)
        throw ScreenRecorderError(ScreenRecorderError::Kind::notRecording);
    const QString path = writer->outputPath();
    QCoro::Task<platform::MovieWriter::FinishSummary> finishing =
        offMainThread([writer] { return writer->finish(); });
    const auto summary = co_await finishing;
    writer.reset();
    if (!summary.hasVideo) {
        // The writer leaves nothing behind without a frame; this covers a file it could not remove.
        QFile::remove(path);
        throw ScreenRecorderError(ScreenRecorderError::Kind::noFramesCaptured);
    }
    if (summary.hasSystemAudio && summary.hasMicAudio) {
        QCoro::Task<bool> mixing = offMainThread(
            [path] { return platform::MediaModule::shared().mixAudioTracksIntoSingleTrackIfPossible(path); });
        co_await mixing;
    }
    RecordingResult result;
    result.fileURL = QUrl::fromLocalFile(path);
    result.format = RecordingOutputFormat::mp4;
    result.duration = duration;
    QCoro::Task<std::optional<QImage>> thumbnailing =
        offMainThread([path] { return platform::MediaModule::shared().generateThumbnail(path); });
    result.thumbnail = co_await thumbnailing;
    result.capturedSystemAudio = summary.hasSystemAudio && systemAudio;
    result.capturedMicrophone = summary.hasMicAudio && microphone;
    co_return result;
}

QCoro::Task<> ScreenRecorderService::finishRecording() {
    QCoro::Task<RecordingResult> stopping = stopRecording();
    co_await stopping;
}

} // namespace vantorell
