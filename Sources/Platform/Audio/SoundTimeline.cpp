#include "Platform/Audio/SoundTimeline.h"

#include <algorithm>
#include <cstdlib>

namespace vantorell::platform {

SoundTimeline::SoundTimeline(int sampleRate) : sampleRate_(std::max(sampleRate, 1)) {}

MediaTime SoundTimeline::counted() const {
    return *origin_ + samples_ * 1'000'000 / sampleRate_;
}

MediaTime SoundTimeline::place(MediaTime heardAt, int frames) {
    frames = std::max(frames, 0);
    const MediaTime duration = MediaTime(frames) * 1'000'000 / sampleRate_;
    if (!origin_) {
        origin_ = heardAt;
        offset_ = 0.0;
    } else {
        const MediaTime difference = heardAt - counted();
        if (std::llabs(difference) > replacedBeyond) {
            origin_ = *origin_ + difference;
            offset_ = 0.0;
        } else {
            // A second's smoothing keeps one late answer from steering the stream.
            const double weight = std::min(1.0, double(duration) / 1'000'000.0);
            offset_ += (double(difference) - offset_) * weight;
            if (std::abs(offset_) > double(steeredBeyond)) {
                const double most = double(steeringPerSecond) * double(duration) / 1'000'000.0;
                const auto step = MediaTime(std::clamp(offset_, -most, most));
                origin_ = *origin_ + step;
                offset_ -= double(step);
            }
        }
    }
    const MediaTime placed = counted();
    samples_ += frames;
    return placed;
}

void SoundTimeline::skip(int frames) {
    if (origin_)
        samples_ += std::max(frames, 0);
}

} // namespace vantorell::platform
