#pragma once

#include "Platform/Media/MediaSample.h"
#include "Platform/DesktopContent.h"

#include <QRect>
#include <QSize>

#include <cstddef>
#include <functional>
#include <vector>

namespace vantorell::platform {

// What a screen recording asks of the display server's frame stream.
struct FrameStreamConfiguration {
    // The pixels recorded, in device pixels of the whole desktop.
    QRect sourceRect;
    // The size frames are delivered at; the source is scaled to it.
    QSize outputSize;
    // Frames are taken at most this often.
    int framesPerSecond = 60;
    // Frames waiting for the consumer; a frame that finds the hand-off full is dropped.
    std::size_t queueDepth = 6;
    bool showsCursor = true;
    // Windows left out of the picture as if they were not there.
    std::vector<WindowId> excludedWindows;

    bool operator==(const FrameStreamConfiguration&) const = default;
};

// Frames of one part of the screen, taken at a steady rate on a thread of the stream's own and
// handed to the consumer on another. A frame whose pixels equal the one before is delivered
// marked idle. Frames are stamped in microseconds of the monotonic clock (steadyClockMicroseconds).
class FrameStream {
public:
    using Handler = std::function<void(VideoFrame)>;

    struct Statistics {
        long long framesTaken = 0;     // frames grabbed, idle ones included
        long long framesDelivered = 0; // frames the consumer received
        long long framesDropped = 0;   // frames the full hand-off refused
    };

    virtual ~FrameStream() = default;

    // Starts taking frames. Throws DisplayServerError when the stream cannot start.
    virtual void start() = 0;
    // Stops taking frames and returns once the handler is no longer called. Throws
    // DisplayServerError when the stream had already ended by itself, after stopping.
    virtual void stop() = 0;
    virtual Statistics statistics() const = 0;
    // The stream stopped taking frames by itself (the display went away).
    virtual bool hasEnded() const = 0;
};

// The capture clock shared by screen frames and audio buffers.
MediaTime steadyClockMicroseconds();

} // namespace vantorell::platform
