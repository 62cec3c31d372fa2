#include "VantorellCore/Support/ImageAllocation.h"

#include <QColorSpace>
#include <QPainter>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <sys/mman.h>

namespace vantorell {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

struct KeptBuffer {
    void* memory;
    std::size_t bytes;
    std::chrono::steady_clock::time_point keptAt;
};

// Memory of freed large images, newest last.
class BufferCache {
public:
    ~BufferCache() { release(); }

    // A kept buffer of at least `bytes`; its real size goes to `capacity`.
    void* take(std::size_t bytes, std::size_t& capacity) {
        std::lock_guard lock(mutex_);
        dropExpired();
        // The smallest kept buffer that fits without wasting more than half of it.
        auto best = buffers_.end();
        for (auto it = buffers_.begin(); it != buffers_.end(); ++it) {
            if (it->bytes >= bytes && it->bytes / 2 <= bytes &&
                (best == buffers_.end() || it->bytes < best->bytes))
                best = it;
        }
        if (best == buffers_.end())
            return nullptr;
        void* memory = best->memory;
        capacity = best->bytes;
        total_ -= best->bytes;
        buffers_.erase(best);
        return memory;
    }

    void keep(void* memory, std::size_t bytes) {
        std::lock_guard lock(mutex_);
        dropExpired();
        if (bytes > ImageAllocation::maxCachedBytes) {
            std::free(memory);
            return;
        }
        buffers_.push_back(KeptBuffer{memory, bytes, std::chrono::steady_clock::now()});
        total_ += bytes;
        while (total_ > ImageAllocation::maxCachedBytes)
            dropOldest();
    }

    void release() {
        std::lock_guard lock(mutex_);
        while (!buffers_.empty())
            dropOldest();
    }

    std::size_t total() {
        std::lock_guard lock(mutex_);
        return total_;
    }

private:
    void dropOldest() {
        std::free(buffers_.front().memory);
        total_ -= buffers_.front().bytes;
        buffers_.pop_front();
    }
    void dropExpired() {
        const auto limit =
            std::chrono::steady_clock::now() - std::chrono::seconds(ImageAllocation::keepSeconds);
        while (!buffers_.empty() && buffers_.front().keptAt < limit)
            dropOldest();
    }

    std::mutex mutex_;
    std::deque<KeptBuffer> buffers_;
    std::size_t total_ = 0;
};

BufferCache& cache() {
    static BufferCache instance;
    return instance;
}

struct Block {
    void* memory;
    std::size_t bytes;
};

void returnBlock(void* info) {
    auto* block = static_cast<Block*>(info);
    cache().keep(block->memory, block->bytes);
    delete block;
}

} // namespace

QImage ImageAllocation::allocate(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0 || QImage::toPixelFormat(format).bitsPerPixel() != 32)
        return {};
    const std::size_t bytesPerLine = std::size_t(width) * 4;
    if (std::size_t(height) > std::size_t(std::numeric_limits<qsizetype>::max()) / bytesPerLine)
        return {};
    const std::size_t bytes = bytesPerLine * std::size_t(height);
    if (bytes < 4 * kHugePage)
        return QImage(width, height, format);
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    std::size_t capacity = rounded;
    void* memory = cache().take(rounded, capacity);
    if (!memory) {
        memory = std::aligned_alloc(kHugePage, rounded);
        if (!memory)
            return {};
        // Only advice: where it is refused the pages come one by one as before.
        madvise(memory, rounded, MADV_HUGEPAGE);
    }
    auto* block = new Block{memory, capacity};
    return QImage(static_cast<uchar*>(memory), width, height, qsizetype(bytesPerLine), format, returnBlock,
                  block);
}

QImage ImageAllocation::premultipliedCopy(const QImage& source) {
    QImage copy = allocate(source.width(), source.height());
    if (copy.isNull())
        return copy;
    copy.setColorSpace(source.colorSpace());
    const QImage::Format format = source.format();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied) {
        // RGB32 stores an opaque alpha byte already, so both layouts are ARGB32 premultiplied.
        const std::size_t rowBytes = std::size_t(source.width()) * 4;
        for (int y = 0; y < source.height(); ++y)
            std::memcpy(copy.scanLine(y), source.constScanLine(y), rowBytes);
        return copy;
    }
    copy.fill(Qt::transparent);
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, source);
    return copy;
}

void ImageAllocation::releaseCachedMemory() {
    cache().release();
}

std::size_t ImageAllocation::cachedBytes() {
    return cache().total();
}

} // namespace vantorell
