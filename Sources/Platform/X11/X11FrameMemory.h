#pragma once

#include "Platform/StandbyThread.h"

#include <QImage>
#include <QSize>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace vantorell::platform {

// Memory for the frames of screen recordings that has been written once, kept for the process's
// life. Memory met for the first time costs a page fault per page: tens of milliseconds for a
// frame of 1080p on a virtual machine, more beside a busy one, which in a stream's first second
// (when no frame has come back from the consumer yet to be written again) holds the grab up by as
// much and leaves gaps between the frames. It is written in advance, on a thread of its own, when
// a recording is about to be chosen.
class X11FrameMemory {
public:
    // The frames of every stream of the process draw on this.
    static X11FrameMemory& forProcess();

    X11FrameMemory();
    ~X11FrameMemory();
    X11FrameMemory(const X11FrameMemory&) = delete;
    X11FrameMemory& operator=(const X11FrameMemory&) = delete;

    // Has enough blocks written for `count` frames of `size` (within a bound of bytes), on the
    // thread of its own; returns at once. Blocks made for an earlier, larger size count.
    void prepare(const QSize& size, std::size_t count);
    // A blank opaque image of `size` in a block written before, which goes back to the memory once
    // the image and every copy of it are gone; a null image when no free block is large enough.
    QImage take(const QSize& size);
    // Lets free blocks go until those left take no more than `bytes` together.
    void trim(std::size_t bytes);
    // Whether blocks were written for frames of `size`, and every one of them is in use.
    bool exhaustedFor(const QSize& size) const;
    // The blocks that nothing uses now.
    std::size_t freeBlocks() const;

    // The most the blocks take together: sixteen frames of 1080p, and at least two of any size.
    static constexpr std::size_t boundBytes = std::size_t(1920) * 1080 * 4 * 16;

private:
    static std::size_t bytesFor(const QSize& size);
    void write(std::size_t bytes, std::size_t count);

    mutable std::mutex lock_;
    // Each block is an image of one row that nothing but this list holds while the block is free.
    std::vector<QImage> blocks_;
    bool writing_ = false;
    std::unique_ptr<StandbyThread> writer_;
};

} // namespace vantorell::platform
