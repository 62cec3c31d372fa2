#include "Platform/Media/VideoWriterCoordinator.h"

#include "Platform/Media/AudioStreamEncoder.h"
#include "Platform/Media/BoundedQueue.h"
#include "Platform/Media/MediaWriterError.h"
#include "Platform/Media/MovieMuxer.h"
#include "Platform/Media/RecordingFile.h"
#include "Platform/Media/VideoStreamEncoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace vantorell::platform {

namespace {

// Enough to ride out a slow key frame at 60 fps without holding seconds of raw 4K pixels.
constexpr std::size_t kVideoQueueCapacity = 8;
// About a second of audio at the 10-20 ms buffers audio servers deliver.
constexpr std::size_t kAudioQueueCapacity = 64;

struct VideoItem {
    QImage image;
    MediaTime time = 0;
};

struct AudioItem {
    AudioSampleBuffer buffer;
    MediaTime time = 0;
};

struct AudioInput {
    explicit AudioInput(std::unique_ptr<AudioStreamEncoder> encoder) : encoder(std::move(encoder)) {}

    std::unique_ptr<AudioStreamEncoder> encoder;
    BoundedQueue<AudioItem> queue{kAudioQueueCapacity};
    std::thread thread;
    int count = 0;
};

enum AudioSlot { systemAudioSlot, microphoneSlot };

} // namespace

struct VideoWriterCoordinator::State {
    ~State() { stopEncoders(false); }

    void startEncoders();
    // Ends the encoder threads, after they wrote everything queued when `writeQueued`.
    void stopEncoders(bool writeQueued);

    std::unique_ptr<RecordingFile> file;
    MovieMuxer muxer;
    std::unique_ptr<VideoStreamEncoder> video;
    BoundedQueue<VideoItem> videoQueue{kVideoQueueCapacity};
    std::thread videoThread;
    std::array<std::unique_ptr<AudioInput>, 2> audio;
    std::atomic<bool> flushOnClose = false;

    // Guards the session, the counts and `isFinished` against the capture threads.
    std::mutex lock;
    bool hasStartedSession = false;
    MediaTime sessionStartPTS = 0;
    MediaTime lastVideoTime = 0;
    bool isFinished = false;
    int videoFrameCount = 0;

    // Serialises finish() so that a second call reports what the first one did.
    std::mutex finishLock;
    std::optional<FinishSummary> summary;
};

void VideoWriterCoordinator::State::startEncoders() {
    videoThread = std::thread([this] {
        pthread_setname_np(pthread_self(), "vantorell-h264");
        while (auto item = videoQueue.pop()) {
            if (!muxer.failed() && video->encode(item->image, item->time) < 0)
                muxer.markFailed();
        }
        if (flushOnClose && !muxer.failed() && video->flush() < 0)
            muxer.markFailed();
    });
    for (auto& input : audio) {
        if (!input)
            continue;
        AudioInput* source = input.get();
        source->thread = std::thread([this, source] {
            pthread_setname_np(pthread_self(), "vantorell-aac");
            while (auto item = source->queue.pop()) {
                if (!muxer.failed() && source->encoder->encode(item->buffer, item->time) < 0)
                    muxer.markFailed();
            }
            if (flushOnClose && !muxer.failed() && source->encoder->flush() < 0)
                muxer.markFailed();
        });
    }
}

void VideoWriterCoordinator::State::stopEncoders(bool writeQueued) {
    flushOnClose = writeQueued;
    videoQueue.close(!writeQueued);
    for (auto& input : audio) {
        if (input)
            input->queue.close(!writeQueued);
    }
    if (videoThread.joinable())
        videoThread.join();
    for (auto& input : audio) {
        if (input && input->thread.joinable())
            input->thread.join();
    }
}

VideoWriterCoordinator::VideoWriterCoordinator(const QString& outputPath, int width, int height,
                                               bool captureSystemAudio, bool captureMicrophone,
                                               int framesPerSecond)
    : d(std::make_unique<State>()) {
    if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0)
        throw MediaWriterError(MediaWriterError::cannotAttachVideoInput());
    d->file = std::make_unique<RecordingFile>(outputPath);
    if (const int result = d->muxer.open(d->file->writingPath()); result < 0)
        throw MediaWriterError(ffmpeg::describe(result));
    d->video = std::make_unique<VideoStreamEncoder>(d->muxer, width, height,
                                                    averageVideoBitRate(width, height), framesPerSecond);
    const std::array<bool, 2> wanted{captureSystemAudio, captureMicrophone};
    for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
        if (!wanted[slot])
            continue;
        auto encoder = std::make_unique<AudioStreamEncoder>(d->muxer);
        if (encoder->isOpen())
            d->audio[slot] = std::make_unique<AudioInput>(std::move(encoder));
    }
    if (const int result = d->muxer.writeHeader(); result < 0) {
        const QString description = ffmpeg::describe(result);
        throw MediaWriterError(description.isEmpty() ? MediaWriterError::unknownStartError() : description);
    }
    d->startEncoders();
}

VideoWriterCoordinator::~VideoWriterCoordinator() {
    std::lock_guard finishing(d->finishLock);
    if (d->summary)
        return;
    {
        std::lock_guard lock(d->lock);
        d->isFinished = true;
    }
    d->stopEncoders(false);
    d->muxer.cancel();
    d->file->discard();
}

const QString& VideoWriterCoordinator::outputPath() const {
    return d->file->path();
}

bool VideoWriterCoordinator::hasSystemAudioInput() const {
    return d->audio[systemAudioSlot] != nullptr;
}

bool VideoWriterCoordinator::hasMicrophoneInput() const {
    return d->audio[microphoneSlot] != nullptr;
}

bool VideoWriterCoordinator::stream(const VideoFrame& frame) {
    if (frame.image.isNull() || !frame.presentationTime)
        return false;
    return handleVideoSample(frame);
}

bool VideoWriterCoordinator::stream(const AudioSampleBuffer& buffer, SampleOutputType type) {
    if (buffer.frameCount() <= 0 || buffer.sampleRate <= 0)
        return false;
    switch (type) {
    case SampleOutputType::audio:
        return handleAudioSample(buffer, systemAudioSlot);
    case SampleOutputType::microphone:
        return handleAudioSample(buffer, microphoneSlot);
    case SampleOutputType::screen:
        return false;
    }
    return false;
}

bool VideoWriterCoordinator::handleVideoSample(const VideoFrame& frame) {
    if (frame.status != FrameStatus::complete || frame.image.isNull() || !frame.presentationTime)
        return false;
    const MediaTime time = *frame.presentationTime;

    std::lock_guard lock(d->lock);
    if (d->isFinished || d->muxer.failed())
        return false;
    if (!d->hasStartedSession) {
        d->hasStartedSession = true;
        d->sessionStartPTS = time;
    } else if (time <= d->lastVideoTime) {
        // The file's frames must move forward in time; a frame that does not would fail the movie.
        return false;
    }
    if (!d->videoQueue.tryPush(VideoItem{frame.image, time - d->sessionStartPTS}))
        return false;
    d->lastVideoTime = time;
    ++d->videoFrameCount;
    return true;
}

bool VideoWriterCoordinator::handleAudioSample(const AudioSampleBuffer& buffer, int slot) {
    if (!buffer.presentationTime)
        return false;
    const MediaTime time = *buffer.presentationTime;

    std::lock_guard lock(d->lock);
    if (d->isFinished || !d->hasStartedSession || d->muxer.failed() || time < d->sessionStartPTS)
        return false;
    AudioInput* input = d->audio[static_cast<std::size_t>(slot)].get();
    if (!input || !input->queue.tryPush(AudioItem{buffer, time - d->sessionStartPTS}))
        return false;
    ++input->count;
    return true;
}

VideoWriterCoordinator::FinishSummary VideoWriterCoordinator::finish() {
    std::lock_guard finishing(d->finishLock);
    if (d->summary)
        return *d->summary;

    int videoCount = 0;
    std::array<int, 2> audioCounts{};
    bool started = false;
    {
        std::lock_guard lock(d->lock);
        d->isFinished = true;
        videoCount = d->videoFrameCount;
        started = d->hasStartedSession;
        for (std::size_t slot = 0; slot < d->audio.size(); ++slot)
            audioCounts[slot] = d->audio[slot] ? d->audio[slot]->count : 0;
    }

    FinishSummary summary;
    if (videoCount > 0 && started) {
        d->stopEncoders(true);
        const bool written = d->muxer.finish() == 0;
        if (!written)
            d->file->discard();
        const bool ok = written && d->file->commit();
        summary = {ok, ok && audioCounts[systemAudioSlot] > 0, ok && audioCounts[microphoneSlot] > 0};
    } else {
        d->stopEncoders(false);
        d->muxer.cancel();
        d->file->discard();
    }
    d->summary = summary;
    return summary;
}

int VideoWriterCoordinator::averageVideoBitRate(int width, int height) {
    const long long pixels = static_cast<long long>(width) * height;
    return static_cast<int>(std::clamp(pixels * 6, 4'000'000LL, 18'000'000LL));
}

} // namespace vantorell::platform
