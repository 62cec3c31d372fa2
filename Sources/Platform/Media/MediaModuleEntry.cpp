// The media module's entry: the writer, the mixer and the thumbnailer behind the interface the
// program opens it by.
#include "Platform/Audio/PulseAudioCapture.h"
#include "Platform/Media/MediaWriterError.h"
#include "Platform/Media/RecordingAudioMixer.h"
#include "Platform/Media/RecordingFile.h"
#include "Platform/Media/RecordingThumbnail.h"
#include "Platform/Media/VideoWriterCoordinator.h"
#include "Platform/MediaModule.h"
#include "Platform/MovieWriter.h"

#include <exception>
#include <thread>

namespace vantorell::platform {

namespace {

class CoordinatedMovieWriter final : public MovieWriter {
public:
    CoordinatedMovieWriter(const QString& outputPath, int width, int height, AudioTracks audio,
                           int framesPerSecond)
        : coordinator_(outputPath, width, height, audio.systemAudio, audio.microphone, framesPerSecond) {}
    CoordinatedMovieWriter(const QString& outputPath, int width, int height, int framesPerSecond)
        : coordinator_(outputPath, width, height, VideoWriterCoordinator::AudioTracksLater{},
                       framesPerSecond) {}

    const QString& outputPath() const override { return coordinator_.outputPath(); }
    bool setAudioTracks(AudioTracks tracks) override {
        return coordinator_.setAudioTracks(tracks.systemAudio, tracks.microphone);
    }
    void startAt(MediaTime moment) override { coordinator_.startAt(moment); }
    void endAt(MediaTime moment) override { coordinator_.endAt(moment); }
    bool stream(const VideoFrame& frame) override { return coordinator_.stream(frame); }
    bool stream(const AudioSampleBuffer& buffer, SampleOutputType type) override {
        return coordinator_.stream(buffer, type);
    }
    FinishSummary finish() override { return coordinator_.finish(); }
    std::optional<QString> failure() const override { return coordinator_.failure(); }
    std::optional<MediaTime> soundEndsEarlyAt() const override { return coordinator_.soundEndsEarlyAt(); }
    std::optional<QString> keepIn(const QString& folder) override { return coordinator_.keepIn(folder); }

private:
    VideoWriterCoordinator coordinator_;
};

// Nothing thrown here crosses into the program: failures come back as values.
class FFmpegMediaModule final : public MediaModule {
public:
    std::shared_ptr<MovieWriter> openMovieWriter(const QString& outputPath, int width, int height,
                                                 std::optional<MovieWriter::AudioTracks> audio,
                                                 int framesPerSecond, QString& failure) override {
        try {
            if (!audio)
                return std::make_shared<CoordinatedMovieWriter>(outputPath, width, height, framesPerSecond);
            return std::make_shared<CoordinatedMovieWriter>(outputPath, width, height, *audio,
                                                            framesPerSecond);
        } catch (const MediaWriterError& error) {
            failure = error.description();
        } catch (const std::exception& error) {
            failure = QString::fromLocal8Bit(error.what());
        }
        return nullptr;
    }
    void finishLeftoverRecordings(const QString& folder) override {
        try {
            if (!RecordingFile::finishLeftovers(folder))
                return;
            // A recording that is still letting go of its movie (a process being killed) is
            // waited for on a thread of its own, which may wait for as long as the process lives.
            std::thread([folder] {
                try {
                    RecordingFile::finishLeftoversAsTheyFree(folder);
                } catch (const std::exception&) {
                }
            }).detach();
        } catch (const std::exception&) {
        }
    }
    bool mixAudioTracksIntoSingleTrackIfPossible(const QString& path) override {
        try {
            return RecordingAudioMixer::mixAudioTracksIntoSingleTrackIfPossible(path);
        } catch (const std::exception&) {
            return false;
        }
    }
    std::unique_ptr<AudioCapture> makeAudioCapture() override {
        return std::make_unique<PulseAudioCapture>();
    }
    std::optional<QImage> generateThumbnail(const QString& path) override {
        try {
            return RecordingThumbnail::generateThumbnail(path);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
};

} // namespace

} // namespace vantorell::platform

extern "C" __attribute__((visibility("default"))) vantorell::platform::MediaModule* vantorellMediaModule() {
    static vantorell::platform::FFmpegMediaModule module;
    return &module;
}
