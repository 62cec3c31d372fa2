#pragma once

#include "Platform/FrameStream.h"

#include <cstddef>
#include <deque>
#include <mutex>

namespace vantorell {

// Passes the frames on to the sink once it is open. The stream starts at the user's press, before
// the writer and its encoder (hundreds of milliseconds at full size, more on a busy machine) are
// ready: what it takes meanwhile waits here, within a memory bound, so that the movie's first
// picture is the screen at the press. Called on the stream's delivery thread; the sink is called
// with the lock held, so that the frames that waited reach it before any later one.
class FrameRoute {
public:
    FrameRoute(std::size_t frameLimit, std::size_t byteLimit)
        : frameLimit(frameLimit), byteLimit(byteLimit) {}

    void deliver(platform::VideoFrame frame);
    void attach(platform::FrameStream::Handler handler);

private:
    // Lets one waiting picture go to make room for a new one taken at `next`: the one whose going
    // leaves the shortest gap between the pictures around it, never the first (taken at the
    // press), so that what waits spans the whole wait as evenly as it can. Frames that brought
    // nothing new go first, as they would only say how long a picture lasted.
    void letOneGo(platform::MediaTime next);
    void hold(platform::VideoFrame frame);

    std::mutex lock;
    platform::FrameStream::Handler sink;
    std::deque<platform::VideoFrame> waiting;
    std::size_t waitingBytes = 0;
    std::size_t waitingPictures = 0;
    const std::size_t frameLimit;
    const std::size_t byteLimit;
};

} // namespace vantorell
