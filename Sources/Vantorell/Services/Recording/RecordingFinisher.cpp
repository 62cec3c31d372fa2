#include "Vantorell/Services/Recording/RecordingFinisher.h"

#include "Platform/MediaModule.h"
#include "Platform/MovieWriter.h"
#include "Vantorell/Services/Recording/RecordingFallbackFolder.h"
#include "Vantorell/Services/Recording/RecordingGeometry.h"
#include "Vantorell/Services/Recording/ScreenRecorderError.h"
#include "Vantorell/Services/Recording/ScreenRecorderService.h"
#include "VantorellCore/Export/GIFExporter.h"
#include "VantorellCore/Support/PoolThread.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vantorell {

QCoro::Task<RecordingResult> RecordingFinisher::finishGIF(std::shared_ptr<GIFFrameCollector> collector,
                                                          QString folder, double duration,
                                                          platform::MediaTime stoppedAt) {
    if (!collector)
        throw ScreenRecorderError(ScreenRecorderError::Kind::notRecording);
    auto frames = std::make_shared<std::vector<GIFFrameCollector::Frame>>(collector->takeFrames());
    const platform::MediaTime shownUntil = collector->shownUntil();
    collector.reset();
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
            : std::max(shownUntil, times.back() + platform::MediaTime(
                                                      1'000'000 / ScreenRecorderService::gifFramesPerSecond));
    const std::vector<double> durations = RecordingGeometry::gifFrameDurations(times, endTime);
    const QDateTime now = QDateTime::currentDateTime();
    QCoro::Task<RecordingFallbackFolder::SavedFile> saving =
        PoolThread::task([frames, folder, durations, now] {
            const QByteArray gif = GIFExporter::encode(
                qsizetype(frames->size()),
                [&frames](qsizetype index) { return (*frames)[std::size_t(index)].expanded(); }, durations, 0,
                RecordingGeometry::gifMaxDimension);
            return RecordingFallbackFolder::writeGIF(gif, folder, now);
        });
    const RecordingFallbackFolder::SavedFile saved = co_await saving;
    RecordingResult result;
    result.fileURL = saved.file;
    result.fallbackFolder = saved.fallbackFolder;
    result.format = RecordingOutputFormat::gif;
    result.duration = duration;
    if (QImage first = frames->front().expanded(); !first.isNull())
        result.thumbnail = std::move(first);
    co_return result;
}

QCoro::Task<RecordingResult> RecordingFinisher::finishMP4(MP4 movie, double duration, bool systemAudio,
                                                          bool microphone) {
    std::shared_ptr<platform::MovieWriter> writer = std::move(movie.writer);
    const QString saveFolder = movie.saveFolder;
    const bool soundAsked = movie.soundAsked;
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
        QCoro::Task<std::optional<RecordingFallbackFolder::SavedFile>> keeping = PoolThread::task([writer] {
            return RecordingFallbackFolder::writeIntoFallback([&writer](const QString& folder) {
                if (std::optional<QString> kept = writer->keepIn(folder))
                    return QUrl::fromLocalFile(*kept);
                throw SystemError(0, folder);
            });
        });
        if (const std::optional<RecordingFallbackFolder::SavedFile> kept = co_await keeping) {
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
    result.soundMissing = soundAsked && !summary.hasSystemAudio && !summary.hasMicAudio;
    co_return result;
}

QString RecordingFinisher::saveFolderGone() {
    return QStringLiteral("The save folder is gone");
}

} // namespace vantorell
