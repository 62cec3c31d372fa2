#include "Platform/Media/VideoWriterCoordinator.h"

#include "Platform/Media/AudioStreamEncoder.h"
#include "Platform/Media/MediaWriterError.h"
#include "Platform/Media/MovieMuxer.h"
#include "Platform/Media/RecordingFile.h"
#include "Platform/Media/VideoStreamEncoder.h"
#include "VantorellCore/Support/BoundedQueue.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>

namespace vantorell::platform {

namespace {

// The raw frames the video encoder may fall behind by: a third of a second of 1080p at 60 fps,
// enough to ride out a moment when the machine is busy, and as many bytes of larger frames, never
// fewer than 3, so that a slow key frame of 4K is ridden out too without holding seconds of it.
// Smaller frames are held as many, at most 20.
constexpr std::size_t kVideoQueueBytes = std::size_t(1920) * 1080 * 4 * 20;
constexpr std::size_t kVideoQueueMinimum = 3;
constexpr std::size_t kVideoQueueMaximum = 20;

std::size_t frameBytes(int width, int height) {
    return std::max<std::size_t>(std::size_t(width) * std::size_t(height) * 4, 1);
}

std::size_t videoQueueCapacity(int width, int height) {
    return std::clamp(kVideoQueueBytes / frameBytes(width, height), kVideoQueueMinimum, kVideoQueueMaximum);
}
// Audio that comes before the first frame is held this long, so that the sound heard as the
// recording began is in the movie from its first moment.
constexpr MediaTime kAudioPreRoll = 2'000'000;
// A buffer that ends this long before the sound taken already repeats sound written.
constexpr MediaTime kAudioHeardAlready = 100'000;
// Sound of the movie that comes while the sound server is still being connected to (a slow one,
// on a busy machine) is held at most this long; what comes earlier is let go.
constexpr MediaTime kAudioHoldLimit = 10'000'000;
// The held sound at the 20 ms buffers audio servers deliver (and at smaller ones), which goes to
// the encoder at once when the tracks are named; in running, a minute of leeway for a starved
// encoder: a buffer refused would be a hole in the sound.
constexpr std::size_t kAudioQueueCapacity = 4096;
// The latest frames kept for the closing picture: the one at the stop and those after it that
// x264 may have taken before the stop was known, up to four; a frame after the stop beyond them is
// in the file anyway. Each one held keeps a whole picture from the frame stream's reuse, so larger
// frames are kept within four of 1080p's bytes, never fewer than two: at 4K the one at the stop and
// the next.
constexpr std::size_t kRecentFrames = 5;
constexpr std::size_t kRecentFrameBytes = std::size_t(1920) * 1080 * 4 * 4;
constexpr std::size_t kRecentFramesMinimum = 2;

std::size_t recentFramesKept(int width, int height) {
    return std::clamp(kRecentFrameBytes / frameBytes(width, height), kRecentFramesMinimum, kRecentFrames);
}

MediaTime durationOf(const AudioSampleBuffer& buffer) {
    return MediaTime(buffer.frameCount()) * 1'000'000 / buffer.sampleRate;
}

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
    // Capture time up to which sound has been taken.
    MediaTime takenUntil = 0;
    // The times and sound of the latest buffers taken: a buffer with the sound of one of them at
    // its time is one delivered twice.
    struct Taken {
        MediaTime time = 0;
        std::size_t sound = 0;
    };
    std::array<std::optional<Taken>, 8> recent;
    std::size_t nextRecent = 0;
    bool repeats(MediaTime time, std::size_t sound) const {
        return std::any_of(recent.begin(), recent.end(), [time, sound](const std::optional<Taken>& taken) {
            return taken && taken->sound == sound && std::llabs(taken->time - time) < 1000;
        });
    }
    // Buffers that came before the first frame, oldest first.
    std::deque<AudioSampleBuffer> held;
};

enum AudioSlot { systemAudioSlot, microphoneSlot };

} // namespace

struct VideoWriterCoordinator::State {
    State(int width, int height)
        : videoQueue(videoQueueCapacity(width, height)), recentFramesLimit(recentFramesKept(width, height)) {}
    ~State() { stopEncoders(false); }

    void startVideoEncoder();
    void startAudioEncoder(AudioInput& source);
    // Ends the encoder threads, after they wrote everything queued when `writeQueued`.
    void stopEncoders(bool writeQueued);

    std::unique_ptr<RecordingFile> file;
    MovieMuxer muxer;
    std::unique_ptr<VideoStreamEncoder> video;
    BoundedQueue<VideoItem> videoQueue;
    std::thread videoThread;
    std::array<std::unique_ptr<AudioInput>, 2> audio;
    std::atomic<bool> flushOnClose = false;
    // The movie's time of the user's stop (and the closing run after it), once known: frames
    // taken after it that reached the queue before the stop did (on a busy machine the stop comes
    // late) are not encoded.
    std::atomic<MediaTime> lastMovieTime = std::numeric_limits<MediaTime>::max();
    // Sets lastMovieTime from `end` once the session has begun; with the lock held.
    void settleLastMovieTime() {
        if (end && hasStartedSession) {
            lastMovieTime = std::max<MediaTime>(*end - sessionStartPTS, 0) + closingFrames * 1000;
            // What the encoder took of them before is left out when written.
            muxer.endAt(lastMovieTime);
        }
    }
    // Frames the encoder thread is done with, encoded or left out.
    std::atomic<int> framesEncoded = 0;
    // Why the finished movie could not take its name (errno), set by finish().
    int commitError = 0;

    // The writing's first error, an encoder's or the disk's, is the muxer's: the one a caller
    // learns from failure() the moment a sample is refused for it.
    void fail(int error) { muxer.fail(error); }
    // Hands `buffer` to the input's encoder and counts it; with the lock held.
    bool take(AudioInput& input, const AudioSampleBuffer& buffer);

    // Serialises the naming of the audio tracks.
    std::mutex tracksLock;

    // Guards the session, the counts and `isFinished` against the capture threads.
    std::mutex lock;
    // Whether the audio tracks are named and `audio` holds their inputs.
    bool tracksNamed = false;
    // Sound delivered before the tracks were named, oldest first, by slot.
    std::array<std::deque<AudioSampleBuffer>, 2> early;
    // Where the movie's time line begins when the first frame comes after it.
    std::optional<MediaTime> origin;
    // Where it ends, once the user has stopped.
    std::optional<MediaTime> end;
    bool hasStartedSession = false;
    MediaTime sessionStartPTS = 0;
    MediaTime lastVideoTime = 0;
    // The last frame written, shown again at the end so that it lasts until the recording stops.
    QImage lastImage;
    // The latest frames written, newest last, with their capture times: when the stop comes late,
    // the picture on screen at the stop is among them.
    std::deque<std::pair<MediaTime, QImage>> recentFrames;
    const std::size_t recentFramesLimit;
    // The latest time the stream showed the picture of the last frame (frames with nothing new).
    MediaTime shownUntil = 0;
    bool isFinished = false;
    int videoFrameCount = 0;

    // Serialises finish() so that a second call reports what the first one did.
    std::mutex finishLock;
    std::optional<FinishSummary> summary;
    // What the summary is once a movie that could not take its name is kept elsewhere (keepIn).
    std::optional<FinishSummary> keptSummary;
};

void VideoWriterCoordinator::State::startVideoEncoder() {
    videoThread = std::thread([this] {
        pthread_setname_np(pthread_self(), "vantorell-h264");
        while (auto item = videoQueue.pop()) {
            if (!muxer.failed() && item->time <= lastMovieTime.load()) {
                if (const int result = video->encode(item->image, item->time); result < 0)
                    fail(result);
            }
            ++framesEncoded;
        }
        if (flushOnClose && !muxer.failed()) {
            if (const int result = video->flush(); result < 0)
                fail(result);
        }
    });
}

void VideoWriterCoordinator::State::startAudioEncoder(AudioInput& input) {
    AudioInput* source = &input;
    source->thread = std::thread([this, source] {
        pthread_setname_np(pthread_self(), "vantorell-aac");
        while (auto item = source->queue.pop()) {
            if (muxer.failed())
                continue;
            if (const int result = source->encoder->encode(item->buffer, item->time); result < 0)
                fail(result);
        }
        if (flushOnClose && !muxer.failed()) {
            if (const int result = source->encoder->flush(); result < 0)
                fail(result);
        }
    });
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
    : d(std::make_unique<State>(width, height)) {
    begin(outputPath, width, height, framesPerSecond);
    if (!setAudioTracks(captureSystemAudio, captureMicrophone))
        throw MediaWriterError(failure().value_or(MediaWriterError::unknownStartError()));
}

VideoWriterCoordinator::VideoWriterCoordinator(const QString& outputPath, int width, int height,
                                               AudioTracksLater, int framesPerSecond)
    : d(std::make_unique<State>(width, height)) {
    begin(outputPath, width, height, framesPerSecond);
}

void VideoWriterCoordinator::begin(const QString& outputPath, int width, int height, int framesPerSecond) {
    if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0)
        throw MediaWriterError(MediaWriterError::cannotAttachVideoInput());
    d->file = std::make_unique<RecordingFile>(outputPath);
    if (const int result = d->muxer.open(d->file->writingPath()); result < 0)
        throw MediaWriterError(ffmpeg::describe(result));
    d->video = std::make_unique<VideoStreamEncoder>(d->muxer, width, height, framesPerSecond);
    d->startVideoEncoder();
}

bool VideoWriterCoordinator::setAudioTracks(bool captureSystemAudio, bool captureMicrophone) {
    std::lock_guard naming(d->tracksLock);
    {
        std::lock_guard lock(d->lock);
        if (d->tracksNamed)
            return !d->muxer.failed();
    }
    // The streams are added before the file begins; until it does, nothing else touches them.
    std::array<std::unique_ptr<AudioInput>, 2> inputs;
    const std::array<bool, 2> wanted{captureSystemAudio, captureMicrophone};
    for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
        if (!wanted[slot])
            continue;
        auto encoder = std::make_unique<AudioStreamEncoder>(d->muxer);
        if (encoder->isOpen())
            inputs[slot] = std::make_unique<AudioInput>(std::move(encoder));
    }
    if (const int result = d->muxer.writeHeader(); result < 0)
        d->fail(result);
    for (auto& input : inputs) {
        if (input)
            d->startAudioEncoder(*input);
    }

    std::lock_guard lock(d->lock);
    for (std::size_t slot = 0; slot < inputs.size(); ++slot) {
        d->audio[slot] = std::move(inputs[slot]);
        AudioInput* input = d->audio[slot].get();
        for (const AudioSampleBuffer& buffer : std::exchange(d->early[slot], {})) {
            if (!input)
                break;
            if (d->hasStartedSession)
                d->take(*input, buffer);
            else
                input->held.push_back(buffer);
        }
    }
    d->tracksNamed = true;
    return !d->muxer.failed();
}

void VideoWriterCoordinator::startAt(MediaTime moment) {
    std::lock_guard lock(d->lock);
    if (!d->hasStartedSession)
        d->origin = moment;
}

void VideoWriterCoordinator::endAt(MediaTime moment) {
    std::lock_guard lock(d->lock);
    d->end = moment;
    d->settleLastMovieTime();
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
    if (frame.image.isNull() || !frame.presentationTime)
        return false;
    const MediaTime time = *frame.presentationTime;
    if (frame.status != FrameStatus::complete) {
        // Nothing new to show, but the picture is still on screen at this time.
        std::lock_guard lock(d->lock);
        if (d->hasStartedSession && !d->isFinished && !(d->end && time > *d->end))
            d->shownUntil = std::max(d->shownUntil, time);
        return false;
    }

    std::lock_guard lock(d->lock);
    // The first frame is kept whenever it comes: it is shown from the start.
    if (d->isFinished || d->muxer.failed() || (d->end && time > *d->end && d->hasStartedSession))
        return false;
    const bool first = !d->hasStartedSession;
    if (!first && time <= d->lastVideoTime) {
        // The file's frames must move forward in time; a frame that does not would fail the movie.
        return false;
    }
    if (!d->videoQueue.tryPush(VideoItem{frame.image, first ? 0 : time - d->sessionStartPTS}))
        return false;
    if (first) {
        d->hasStartedSession = true;
        d->sessionStartPTS = d->origin ? std::min(*d->origin, time) : time;
        d->settleLastMovieTime();
        // The sound held for the start: what reaches into the movie goes first.
        for (auto& input : d->audio) {
            if (!input)
                continue;
            for (const AudioSampleBuffer& buffer : std::exchange(input->held, {}))
                d->take(*input, buffer);
        }
    }
    d->lastVideoTime = time;
    d->shownUntil = time;
    d->lastImage = frame.image;
    d->recentFrames.emplace_back(time, frame.image);
    if (d->recentFrames.size() > d->recentFramesLimit)
        d->recentFrames.pop_front();
    ++d->videoFrameCount;
    return true;
}

bool VideoWriterCoordinator::State::take(AudioInput& input, const AudioSampleBuffer& buffer) {
    const MediaTime time = *buffer.presentationTime;
    const MediaTime end = time + durationOf(buffer);
    // Sound wholly before the movie, a buffer delivered twice, and sound that ends well before
    // what was taken already are not written again; none after the movie's end. A buffer whose
    // time strays a little back (the jitter of a server's timing) is sound of its own, which the
    // encoder writes after the sound before it.
    const std::size_t sound = qHash(buffer.data);
    if (end <= sessionStartPTS || input.repeats(time, sound) || end <= input.takenUntil - kAudioHeardAlready ||
        (this->end && time >= *this->end))
        return false;
    if (!input.queue.tryPush(AudioItem{buffer, time - sessionStartPTS}))
        return false;
    input.recent[input.nextRecent] = AudioInput::Taken{time, sound};
    input.nextRecent = (input.nextRecent + 1) % input.recent.size();
    input.takenUntil = std::max(input.takenUntil, end);
    ++input.count;
    return true;
}

bool VideoWriterCoordinator::handleAudioSample(const AudioSampleBuffer& buffer, int slot) {
    if (!buffer.presentationTime)
        return false;
    const MediaTime time = *buffer.presentationTime;

    std::lock_guard lock(d->lock);
    if (d->isFinished || d->muxer.failed())
        return false;
    // Before the first frame only what may reach into the movie is wanted; after it, the movie's
    // sound, within a bound.
    const MediaTime keepFrom =
        d->hasStartedSession ? std::max(d->sessionStartPTS, time - kAudioHoldLimit) : time - kAudioPreRoll;
    const auto hold = [keepFrom, &buffer](std::deque<AudioSampleBuffer>& held) {
        held.push_back(buffer);
        while (!held.empty() && *held.front().presentationTime + durationOf(held.front()) <= keepFrom)
            held.pop_front();
        return true;
    };
    if (!d->tracksNamed)
        return hold(d->early[static_cast<std::size_t>(slot)]);
    AudioInput* input = d->audio[static_cast<std::size_t>(slot)].get();
    if (!input)
        return false;
    if (!d->hasStartedSession)
        return hold(input->held);
    return d->take(*input, buffer);
}

int VideoWriterCoordinator::framesEncoded() const {
    return d->framesEncoded.load();
}

std::optional<QString> VideoWriterCoordinator::failure() const {
    const int error = d->muxer.error();
    if (error == 0 && d->commitError != 0)
        return QString::fromLocal8Bit(std::strerror(d->commitError));
    if (error == 0)
        return std::nullopt;
    const QString description = ffmpeg::describe(error);
    return description.isEmpty() ? MediaWriterError::unknownStartError() : description;
}

VideoWriterCoordinator::FinishSummary VideoWriterCoordinator::finish() {
    std::lock_guard finishing(d->finishLock);
    if (d->summary)
        return *d->summary;
    // Tracks never named make a silent movie.
    setAudioTracks(false, false);

    int videoCount = 0;
    std::array<int, 2> audioCounts{};
    bool started = false;
    {
        std::lock_guard lock(d->lock);
        d->isFinished = true;
        // The last picture lasts until the user's stop, or, without one, as long as the stream
        // showed it: written once more at that time. On a busy machine the stream may have taken
        // nothing for a while before the stop, and without sound nothing else would carry the
        // movie to it. The encoder hands out frames out of order, and the file's track ends at the
        // decoding time of its last frame, which lags the last shown time by a few frames: so the
        // closing picture comes as a short run a millisecond apart, and the lag is only those
        // milliseconds.
        // A frame within the closing run's length of the stop counts as at the stop, as for the
        // encoder (lastMovieTime).
        const MediaTime lastAtStop = d->end ? *d->end + closingFrames * 1000 : 0;
        if (d->hasStartedSession && d->end && d->lastVideoTime > lastAtStop) {
            // Frames taken after the stop before it was known: those the encoder still holds are
            // left out when written, and the picture on screen at the stop closes the movie. One
            // the encoder has handed out already stays; the closing picture, which would go back
            // in time, is then left out too.
            for (auto frame = d->recentFrames.rbegin(); frame != d->recentFrames.rend(); ++frame) {
                if (frame->first <= lastAtStop) {
                    d->lastVideoTime = frame->first;
                    d->lastImage = frame->second;
                    break;
                }
            }
        }
        d->recentFrames.clear();
        if (d->hasStartedSession && !d->lastImage.isNull()) {
            const MediaTime shown = d->end ? *d->end : d->shownUntil;
            const MediaTime end = std::max(shown, d->lastVideoTime + closingFrames * 1000);
            // A picture held for long (a still screen) is written again every few seconds: the
            // file keeps a key frame to seek to every so often, and no frame lasts longer than
            // the movie can say (about 35 minutes at its microseconds).
            while (end - closingFrames * 1000 - d->lastVideoTime > heldPictureInterval) {
                const MediaTime time = d->lastVideoTime + heldPictureInterval;
                VideoItem again{d->lastImage, time - d->sessionStartPTS};
                while (!d->muxer.failed() && !d->videoQueue.tryPush(std::move(again)))
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                d->lastVideoTime = time;
            }
            for (int closing = closingFrames - 1; closing >= 0; --closing) {
                const MediaTime time = end - closing * 1000;
                if (time <= d->lastVideoTime)
                    continue;
                VideoItem last{d->lastImage, time - d->sessionStartPTS};
                while (!d->muxer.failed() && !d->videoQueue.tryPush(std::move(last)))
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                d->lastVideoTime = time;
            }
        }
        d->lastImage = QImage();
        videoCount = d->videoFrameCount;
        started = d->hasStartedSession;
        for (std::size_t slot = 0; slot < d->audio.size(); ++slot)
            audioCounts[slot] = d->audio[slot] ? d->audio[slot]->count : 0;
    }

    FinishSummary summary;
    if (videoCount > 0 && started) {
        d->stopEncoders(true);
        const bool written = d->muxer.finish() == 0;
        // Writing that failed on the way (a full disk), or at its last fragment, keeps what it
        // wrote under the movie's name; the caller learns of the failure from failure().
        const bool failedOnTheWay = !written && d->muxer.error() != 0;
        const bool worthKeeping = written || failedOnTheWay;
        const bool kept = worthKeeping && d->file->commit();
        if (worthKeeping && !kept) {
            // Why it could not take its name, unless the writing's own failure says more; keepIn()
            // may still put it elsewhere.
            if (!failedOnTheWay)
                d->commitError = errno != 0 ? errno : EIO;
            d->keptSummary = {true, audioCounts[systemAudioSlot] > 0, audioCounts[microphoneSlot] > 0};
        } else if (!kept) {
            d->file->discard();
        }
        summary = {kept, kept && audioCounts[systemAudioSlot] > 0, kept && audioCounts[microphoneSlot] > 0};
    } else {
        d->stopEncoders(false);
        d->muxer.cancel();
        d->file->discard();
    }
    d->summary = summary;
    return summary;
}

std::optional<MediaTime> VideoWriterCoordinator::soundEndsEarlyAt() const {
    std::lock_guard lock(d->lock);
    // The closing picture lasts until the stop: the movie's end.
    const MediaTime pictureEnd = d->lastVideoTime;
    std::optional<MediaTime> soundEnd;
    for (const auto& input : d->audio) {
        if (input && input->count > 0)
            soundEnd = std::min(soundEnd.value_or(input->takenUntil), input->takenUntil);
    }
    if (!soundEnd || pictureEnd - *soundEnd <= soundEndSlack)
        return std::nullopt;
    return std::max<MediaTime>(*soundEnd - d->sessionStartPTS, 0);
}

std::optional<QString> VideoWriterCoordinator::keepIn(const QString& folder) {
    std::lock_guard finishing(d->finishLock);
    if (!d->summary || d->summary->hasVideo || !d->keptSummary)
        return std::nullopt;
    std::optional<QString> kept = d->file->keepIn(folder);
    if (kept)
        d->summary = d->keptSummary;
    return kept;
}

int VideoWriterCoordinator::averageVideoBitRate(int width, int height) {
    const long long pixels = static_cast<long long>(width) * height;
    return static_cast<int>(std::clamp(pixels * 6, 4'000'000LL, 18'000'000LL));
}

} // namespace vantorell::platform
