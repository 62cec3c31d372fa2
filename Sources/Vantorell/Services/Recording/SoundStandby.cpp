#include "Vantorell/Services/Recording/SoundStandby.h"

#include "Platform/FrameStream.h"
#include "Platform/MovieWriter.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace vantorell {

SoundStandby::SoundStandby(bool systemAudio, bool microphone)
    : systemAudio_(systemAudio), microphone_(microphone) {}

SoundStandby::~SoundStandby() {
    close();
}

void SoundStandby::connect(std::function<Capture()> resolve) {
    // The standby may be let go while the server is still being connected to: the work keeps it,
    // and ends what it connected when it was closed meanwhile. Connecting waits for the server,
    // which may answer late or never (the capture gives up within its limit).
    connecting_ = QtConcurrent::run([standby = shared_from_this(), resolve = std::move(resolve)] {
        std::unique_ptr<platform::AudioRecording> recording;
        Capture capture;
        try {
            capture = resolve();
            if (capture.first)
                recording = capture.first->start(
                    standby->systemAudio_, standby->microphone_,
                    [weak = std::weak_ptr<SoundStandby>(standby)](const platform::AudioSampleBuffer& buffer,
                                                                 platform::SampleOutputType type) {
                        if (const std::shared_ptr<SoundStandby> target = weak.lock())
                            target->deliver(buffer, type);
                    });
        } catch (...) {
            // No capture, or no source opened: the recording has no sound, and says so.
        }
        std::unique_lock lock(standby->lock_);
        if (standby->closed_) {
            lock.unlock();
            if (recording)
                recording->stop();
            return;
        }
        standby->recording_ = std::move(recording);
        standby->capture_ = std::move(capture.second);
    });
}

bool SoundStandby::captures(platform::SampleOutputType type) const {
    std::lock_guard lock(lock_);
    return recording_ && recording_->captures(type);
}

std::unique_ptr<platform::AudioRecording> SoundStandby::takeRecording() {
    std::lock_guard lock(lock_);
    return std::move(recording_);
}

void SoundStandby::attach(std::shared_ptr<platform::MovieWriter> writer) {
    std::lock_guard delivering(deliveryLock_);
    std::deque<Held> held;
    {
        std::lock_guard lock(lock_);
        writer_ = writer;
        held = std::exchange(held_, {});
    }
    for (const Held& each : held)
        writer->stream(each.buffer, each.type);
}

void SoundStandby::detach(std::unique_ptr<platform::AudioRecording> recording) {
    std::lock_guard delivering(deliveryLock_);
    std::lock_guard lock(lock_);
    writer_.reset();
    if (closed_) {
        if (recording)
            recording->stop();
        return;
    }
    recording_ = std::move(recording);
}

void SoundStandby::close() {
    std::unique_ptr<platform::AudioRecording> recording;
    {
        std::lock_guard lock(lock_);
        closed_ = true;
        recording = std::move(recording_);
        held_.clear();
        writer_.reset();
    }
    // A connection still being made ends itself once it is there.
    if (recording)
        recording->stop();
}

void SoundStandby::deliver(const platform::AudioSampleBuffer& buffer, platform::SampleOutputType type) {
    std::lock_guard delivering(deliveryLock_);
    std::shared_ptr<platform::MovieWriter> writer;
    {
        std::lock_guard lock(lock_);
        if (closed_)
            return;
        writer = writer_;
        if (!writer) {
            held_.push_back(Held{buffer, type});
            // What was heard longer ago than the held time goes; sound a sink rendered ahead of
            // playing it is stamped later than now and stays.
            const platform::MediaTime keepFrom = platform::steadyClockMicroseconds() - heldTime;
            while (!held_.empty() && held_.front().buffer.presentationTime &&
                   *held_.front().buffer.presentationTime +
                           platform::MediaTime(held_.front().buffer.frameCount()) * 1'000'000 /
                               std::max(held_.front().buffer.sampleRate, 1) <
                       keepFrom)
                held_.pop_front();
            return;
        }
    }
    writer->stream(buffer, type);
}

} // namespace vantorell
