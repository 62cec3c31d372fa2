#pragma once

#include "Platform/X11/X11Connection.h"

#include <QImage>
#include <QRect>

#include <memory>

namespace vantorell::platform {

// Reads pixels of windows and pixmaps into images: through one MIT-SHM segment that is kept and
// grown as needed, or through plain GetImage where the server offers no shared memory (a remote
// server). Depth-24 drawables come out opaque RGB32, depth-32 ones premultiplied ARGB32.
class X11ImageGrabber {
public:
    explicit X11ImageGrabber(std::shared_ptr<X11Connection> connection);
    ~X11ImageGrabber();
    X11ImageGrabber(const X11ImageGrabber&) = delete;
    X11ImageGrabber& operator=(const X11ImageGrabber&) = delete;

    // The pixels of `area` (in the drawable's own coordinates) of a drawable of `depth` bits.
    // Throws DisplayServerError when the server refuses.
    QImage grab(xcb_drawable_t drawable, const QRect& area, int depth);

    bool usesSharedMemory() const { return segment_ != 0 || sharedMemoryUsable_; }

private:
    bool ensureSegment(std::size_t bytes);
    void releaseSegment();
    QImage grabShared(xcb_drawable_t drawable, const QRect& area, int depth);
    QImage grabPlain(xcb_drawable_t drawable, const QRect& area, int depth);
    QImage imageFromPixels(const std::uint8_t* pixels, const QRect& area, int depth, int stride) const;

    std::shared_ptr<X11Connection> connection_;
    bool sharedMemoryUsable_ = false;
    bool swapRedBlue_ = false;
    std::uint32_t segment_ = 0;
    void* segmentAddress_ = nullptr;
    std::size_t segmentSize_ = 0;
};

} // namespace vantorell::platform
