#include "Vantorell/Services/Recording/GIFFrameCollector.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

namespace vantorell {

namespace {

// Screen content compresses well at zlib's fastest level, which keeps up with the stream's rate.
constexpr int kCompressionLevel = 1;

} // namespace

QImage GIFFrameCollector::Frame::expanded() const {
    // Inflated straight into the image: the export expands every frame twice, and a second
    // frame-sized copy each time is what it would otherwise cost.
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    uLongf length = uLongf(image.sizeInBytes());
    if (uncompress(image.bits(), &length, reinterpret_cast<const Bytef*>(compressedPixels.constData()),
                   uLong(compressedPixels.size())) != Z_OK ||
        length != uLongf(image.sizeInBytes()))
        return QImage();
    return image;
}

bool GIFFrameCollector::stream(const platform::VideoFrame& frame) {
    if (frame.image.isNull())
        return false;
    const platform::MediaTime time = frame.presentationTime.value_or(0);
    {
        std::lock_guard lock(lock_);
        if (takenAfterEnd(time))
            return false;
    }
    if (frame.status != platform::FrameStatus::complete) {
        // Nothing new: the last frame's picture is still what the screen shows.
        std::lock_guard lock(lock_);
        if (!frames_.empty() && !full_ && frame.presentationTime && !takenAfterEnd(time))
            shownUntil_ = std::max(shownUntil_, *frame.presentationTime);
        return false;
    }
    {
        std::lock_guard lock(lock_);
        if (frames_.size() >= std::size_t(maxFrames)) {
            full_ = true;
            return false;
        }
    }
    // Converted and compressed outside the lock: it takes a while and the lock guards only the list.
    const QImage image = frame.image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return false;
    Frame compact{image.size(), QByteArray(), frame.presentationTime.value_or(0)};
    uLongf length = compressBound(uLong(image.sizeInBytes()));
    compact.compressedPixels.resize(qsizetype(length));
    if (compress2(reinterpret_cast<Bytef*>(compact.compressedPixels.data()), &length, image.constBits(),
                  uLong(image.sizeInBytes()), kCompressionLevel) != Z_OK)
        return false;
    compact.compressedPixels.resize(qsizetype(length));
    compact.compressedPixels.squeeze();
    std::lock_guard lock(lock_);
    // The stop may have come while the frame was compressed.
    if (takenAfterEnd(time))
        return false;
    if (frames_.size() >= std::size_t(maxFrames)) {
        full_ = true;
        return false;
    }
    if (frames_.empty() && origin_)
        compact.time = std::min(*origin_, compact.time);
    shownUntil_ = std::max(shownUntil_, compact.time);
    frames_.push_back(std::move(compact));
    return true;
}

bool GIFFrameCollector::takenAfterEnd(platform::MediaTime time) const {
    // The first frame is kept whenever it comes: it is shown from the start.
    return end_ && time > *end_ && !frames_.empty();
}

void GIFFrameCollector::startAt(platform::MediaTime moment) {
    std::lock_guard lock(lock_);
    if (frames_.empty())
        origin_ = moment;
}

void GIFFrameCollector::endAt(platform::MediaTime moment) {
    std::lock_guard lock(lock_);
    end_ = moment;
    // Frames taken after the user stopped, while the stop waited to be handled, go too.
    while (frames_.size() > 1 && frames_.back().time > moment)
        frames_.pop_back();
    shownUntil_ = std::min(shownUntil_, std::max(moment, frames_.empty() ? moment : frames_.back().time));
}

platform::MediaTime GIFFrameCollector::shownUntil() const {
    std::lock_guard lock(lock_);
    return shownUntil_;
}

std::vector<GIFFrameCollector::Frame> GIFFrameCollector::takeFrames() {
    std::lock_guard lock(lock_);
    return std::exchange(frames_, {});
}

int GIFFrameCollector::frameCount() const {
    std::lock_guard lock(lock_);
    return int(frames_.size());
}

qsizetype GIFFrameCollector::heldBytes() const {
    std::lock_guard lock(lock_);
    qsizetype bytes = 0;
    for (const Frame& frame : frames_)
        bytes += frame.compressedPixels.size();
    return bytes;
}

} // namespace vantorell
