#include "Vantorell/Services/Recording/FrameRoute.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vantorell {

void FrameRoute::deliver(platform::VideoFrame frame) {
    std::lock_guard guard(lock);
    if (sink)
        sink(std::move(frame));
    else
        hold(std::move(frame));
}

void FrameRoute::attach(platform::FrameStream::Handler handler) {
    std::lock_guard guard(lock);
    for (platform::VideoFrame& frame : waiting)
        handler(std::move(frame));
    waiting.clear();
    waitingBytes = 0;
    waitingPictures = 0;
    sink = std::move(handler);
}

void FrameRoute::letOneGo(platform::MediaTime next) {
    std::erase_if(waiting, [](const platform::VideoFrame& frame) {
        return frame.status != platform::FrameStatus::complete;
    });
    std::size_t chosen = 0;
    platform::MediaTime shortest = std::numeric_limits<platform::MediaTime>::max();
    for (std::size_t index = 1; index < waiting.size(); ++index) {
        const platform::MediaTime after =
            index + 1 < waiting.size() ? waiting[index + 1].presentationTime.value_or(next) : next;
        const platform::MediaTime gap = after - waiting[index - 1].presentationTime.value_or(0);
        if (gap < shortest) {
            shortest = gap;
            chosen = index;
        }
    }
    waitingBytes -= std::size_t(std::max<qsizetype>(waiting[chosen].image.sizeInBytes(), 0));
    --waitingPictures;
    waiting.erase(waiting.begin() + std::ptrdiff_t(chosen));
}

void FrameRoute::hold(platform::VideoFrame frame) {
    if (frame.status != platform::FrameStatus::complete) {
        // Only its time counts: it shows the picture before, whose pixels it shares.
        if (!waiting.empty())
            frame.image = waiting.back().image;
        waiting.push_back(std::move(frame));
        return;
    }
    const auto bytes = std::size_t(std::max<qsizetype>(frame.image.sizeInBytes(), 0));
    while ((waitingBytes + bytes > byteLimit || waitingPictures + 1 > frameLimit) && waitingPictures > 1)
        letOneGo(frame.presentationTime.value_or(0));
    waitingBytes += bytes;
    ++waitingPictures;
    waiting.push_back(std::move(frame));
}

} // namespace vantorell
