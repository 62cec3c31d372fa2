#pragma once

#include "Platform/Media/MediaSample.h"

#include <cstdint>
#include <optional>

namespace vantorell::platform {

// Places the buffers of one sound source on the capture clock by the count of samples that came
// before them, so that they follow one another without a gap or an overlap however late each one
// reached the client. The sound server's own account of when each buffer was heard (jittery)
// places the stream at first; after that it only steers the stream slowly, for a sound card whose
// clock runs apart from the system's. An
// account far off the count (the server dropped sound the client did not take in time, or was
// suspended) places the stream anew from there: sound is missing, and the gap is left as it is.
class SoundTimeline {
public:
    explicit SoundTimeline(int sampleRate);

    // Where the buffer of `frames` samples that the server says was heard from `heardAt` on goes.
    MediaTime place(MediaTime heardAt, int frames);
    // A stretch of `frames` samples the server had nothing for: the stream moves on by it.
    void skip(int frames);

    // An account this far off the count places the stream anew.
    static constexpr MediaTime replacedBeyond = 200'000;
    // Within it, differences up to this are the server's jitter and left alone...
    static constexpr MediaTime steeredBeyond = 3'000;
    // ...and larger ones steered away at most this many microseconds a second (0.5 %).
    static constexpr MediaTime steeringPerSecond = 5'000;

private:
    MediaTime counted() const;

    int sampleRate_;
    // The time of the first sample and how many samples followed.
    std::optional<MediaTime> origin_;
    std::int64_t samples_ = 0;
    // The server's account against the count, smoothed over about a second.
    double offset_ = 0.0;
};

} // namespace vantorell::platform
