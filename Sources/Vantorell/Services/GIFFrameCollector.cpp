#include "Vantorell/Services/GIFFrameCollector.h"

#include <cstring>

namespace vantorell {

namespace {

// Screen content compresses well at zlib's fastest level, which keeps up with the stream's rate.
constexpr int kCompressionLevel = 1;

} // namespace

QImage GIFFrameCollector::Frame::expanded() const {
    const QByteArray pixels = qUncompress(compressedPixels);
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull() || pixels.size() != image.sizeInBytes())
        return QImage();
    std::memcpy(image.bits(), pixels.constData(), std::size_t(pixels.size()));
    return image;
}

bool GIFFrameCollector::stream(const platform::VideoFrame& frame) {
    if (frame.status != platform::FrameStatus::complete || frame.image.isNull())
        return false;
    {
        std::lock_guard lock(lock_);
        if (frames_.size() >= std::size_t(maxFrames))
            return false;
    }
    // Converted and compressed outside the lock: it takes a while and the lock guards only the list.
    const QImage image = frame.image.convertToFormat(QImage::Format_RGB32);
    const QByteArray raw =
        QByteArray::fromRawData(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    Frame compact{image.size(), qCompress(raw, kCompressionLevel)};
    if (compact.compressedPixels.isEmpty())
        return false;
    std::lock_guard lock(lock_);
    if (frames_.size() >= std::size_t(maxFrames))
        return false;
    frames_.push_back(std::move(compact));
    return true;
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
