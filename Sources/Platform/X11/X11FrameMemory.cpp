#include "Platform/X11/X11FrameMemory.h"

#include <algorithm>
#include <cstring>

namespace vantorell::platform {

X11FrameMemory& X11FrameMemory::forProcess() {
    static X11FrameMemory memory;
    return memory;
}

X11FrameMemory::X11FrameMemory() : writer_(std::make_unique<StandbyThread>()) {}

X11FrameMemory::~X11FrameMemory() {
    writer_->wait();
}

std::size_t X11FrameMemory::bytesFor(const QSize& size) {
    return std::size_t(std::max(size.width(), 0)) * std::size_t(std::max(size.height(), 0)) * 4;
}

void X11FrameMemory::prepare(const QSize& size, std::size_t count) {
    const std::size_t bytes = bytesFor(size);
    if (bytes == 0 || count == 0)
        return;
    count = std::max<std::size_t>(std::min(count, boundBytes / bytes), 2);
    {
        std::lock_guard guard(lock_);
        if (writing_)
            return;
        writing_ = true;
    }
    writer_->wait();
    writer_->run([this, bytes, count] { write(bytes, count); });
}

void X11FrameMemory::write(std::size_t bytes, std::size_t count) {
    for (;;) {
        {
            std::lock_guard guard(lock_);
            const auto large = std::count_if(blocks_.begin(), blocks_.end(), [bytes](const QImage& block) {
                return std::size_t(block.sizeInBytes()) >= bytes;
            });
            if (std::size_t(large) >= count) {
                writing_ = false;
                return;
            }
            // Blocks too small for this size make room for larger ones, free ones first.
            std::size_t kept = bytes;
            for (const QImage& block : blocks_)
                kept += std::size_t(block.sizeInBytes());
            for (auto it = blocks_.begin(); kept > boundBytes + bytes && it != blocks_.end();) {
                if (std::size_t(it->sizeInBytes()) < bytes && it->isDetached()) {
                    kept -= std::size_t(it->sizeInBytes());
                    it = blocks_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Written outside the lock: it is what takes the time.
        QImage block(int(bytes / 4), 1, QImage::Format_RGB32);
        if (block.isNull()) {
            std::lock_guard guard(lock_);
            writing_ = false;
            return;
        }
        std::memset(block.bits(), 0, bytes);
        std::lock_guard guard(lock_);
        blocks_.push_back(std::move(block));
    }
}

QImage X11FrameMemory::take(const QSize& size) {
    const std::size_t bytes = bytesFor(size);
    if (bytes == 0)
        return QImage();
    QImage* held = nullptr;
    {
        std::lock_guard guard(lock_);
        // The smallest free block that is large enough.
        const QImage* chosen = nullptr;
        for (const QImage& block : blocks_) {
            if (block.isDetached() && std::size_t(block.sizeInBytes()) >= bytes &&
                (!chosen || block.sizeInBytes() < chosen->sizeInBytes()))
                chosen = &block;
        }
        if (!chosen)
            return QImage();
        // A copy of the block's image holds it while the frame lives; the list's own is no longer
        // the only one, which is what marks the block taken.
        held = new QImage(*chosen);
    }
    // The pixels are reached through the copy without detaching it: nothing writes the list's own.
    auto* pixels = const_cast<uchar*>(held->constBits());
    return QImage(
        pixels, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32,
        [](void* copy) { delete static_cast<QImage*>(copy); }, held);
}

void X11FrameMemory::trim(std::size_t bytes) {
    std::vector<QImage> going;
    {
        std::lock_guard guard(lock_);
        std::size_t kept = 0;
        for (const QImage& block : blocks_)
            kept += std::size_t(block.sizeInBytes());
        for (auto it = blocks_.begin(); kept > bytes && it != blocks_.end();) {
            if (it->isDetached()) {
                kept -= std::size_t(it->sizeInBytes());
                going.push_back(std::move(*it));
                it = blocks_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Given back to the system outside the lock.
    going.clear();
}

bool X11FrameMemory::exhaustedFor(const QSize& size) const {
    const std::size_t bytes = bytesFor(size);
    std::lock_guard guard(lock_);
    bool any = false;
    for (const QImage& block : blocks_) {
        if (std::size_t(block.sizeInBytes()) < bytes)
            continue;
        if (block.isDetached())
            return false;
        any = true;
    }
    return any;
}

std::size_t X11FrameMemory::freeBlocks() const {
    std::lock_guard guard(lock_);
    return std::size_t(std::count_if(blocks_.begin(), blocks_.end(),
                                     [](const QImage& block) { return block.isDetached(); }));
}

} // namespace vantorell::platform
