#pragma once

#include "Platform/Media/MediaSample.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <mutex>
#include <optional>
#include <vector>

namespace vantorell {

// The frames of a GIF recording, in arrival order with their times, at most maxFrames of them. A frame is
// kept compressed without loss, so that a full recording holds a fraction of its raw pixels until the export
// expands the frames one at a time.
class GIFFrameCollector {
public:
    struct Frame {
        QSize size;
        QByteArray compressedPixels;
        // When the stream took it; the frame lasts until the next one's time.
        platform::MediaTime time = 0;

        // The frame's pixels again (RGB32); a null image when they cannot be expanded.
        QImage expanded() const;
    };

    // The recording begins at `moment` (on the capture clock): the first frame, when it comes
    // after it, is shown from then on.
    void startAt(platform::MediaTime moment);
    // The recording ends at `moment`, when the user stopped: later frames (but the first), also
    // those already collected, are dropped, and the last one is shown no longer.
    void endAt(platform::MediaTime moment);

    // Keeps a complete frame while fewer than maxFrames are held; later frames are dropped, not
    // swapped in. Called on the stream's delivery thread. True when the frame was kept.
    bool stream(const platform::VideoFrame& frame);

    // Hands over the frames and leaves none behind.
    std::vector<Frame> takeFrames();
    // The latest time the stream showed the last kept frame's picture: its own time, or that of a
    // later frame that brought nothing new.
    platform::MediaTime shownUntil() const;
    int frameCount() const;
    // What the held frames take in memory.
    qsizetype heldBytes() const;

    static constexpr int maxFrames = 360;

private:
    // Whether a frame taken at `time` came after the user's stop; with the lock held.
    bool takenAfterEnd(platform::MediaTime time) const;

    mutable std::mutex lock_;
    std::vector<Frame> frames_;
    platform::MediaTime shownUntil_ = 0;
    std::optional<platform::MediaTime> origin_;
    std::optional<platform::MediaTime> end_;
    // Frames past the limit are dropped: from then on the last kept one no longer lasts.
    bool full_ = false;
};

} // namespace vantorell
