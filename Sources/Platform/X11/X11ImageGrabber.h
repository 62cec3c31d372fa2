#pragma once

#include "Platform/X11/X11Connection.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vantorell::platform {

// One MIT-SHM segment, attached on both sides.
struct SharedSegment {
    std::uint32_t id = 0;
    void* address = nullptr;
    std::size_t size = 0;
};

// Reads pixels of windows and pixmaps into images: through MIT-SHM segments, or through plain
// GetImage where the server offers no shared memory (a remote server). Depth-24 drawables come
// out opaque RGB32, depth-32 ones premultiplied ARGB32.
//
// A large grab is handed over in the segment the server wrote it into: the image lives in that
// memory and gives the segment back when it goes, so the pixels are never copied again. A grab
// while an earlier image still holds its segment gets another one; segments that come back are
// kept for the next grabs of about the same size, and a spare is made ready ahead of the next grab.
class X11ImageGrabber {
public:
    explicit X11ImageGrabber(std::shared_ptr<X11Connection> connection);
    ~X11ImageGrabber();
    X11ImageGrabber(const X11ImageGrabber&) = delete;
    X11ImageGrabber& operator=(const X11ImageGrabber&) = delete;

    // The pixels of `area` (in the drawable's own coordinates) of a drawable of `depth` bits.
    // Throws DisplayServerError when the server refuses.
    QImage grab(xcb_drawable_t drawable, const QRect& area, int depth);

    // Several grabs asked for together and answered together, so that they cost one round trip
    // between them; other requests may be sent between send() and collect(). The small grabs share
    // one segment. Used by one thread, like the grabber.
    class Batch {
    public:
        explicit Batch(X11ImageGrabber& grabber) : grabber_(grabber) {}
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // Adds a grab, as grab() takes it; returns its place in collect()'s result. Throws
        // DisplayServerError for an area or depth grab() refuses.
        std::size_t add(xcb_drawable_t drawable, const QRect& area, int depth);
        // Sends every grab added so far; nothing waits for the answers yet.
        void send();
        // The images in the order they were added; a null image where the server refused (see
        // errorCode()). Throws DisplayServerError when memory runs out.
        std::vector<QImage> collect();
        // The X error code of the grab at `index` that came back null; 0 when none was given.
        int errorCode(std::size_t index) const;

    private:
        struct Entry {
            xcb_drawable_t drawable = XCB_NONE;
            QRect area;
            int depth = 0;
            // Where the pixels land: a segment of the grab's own, or a place in the shared one.
            std::optional<SharedSegment> own;
            std::size_t offset = 0;
            unsigned int sequence = 0;
            bool pending = false;
            int errorCode = 0;

            std::size_t bytes() const { return std::size_t(area.width()) * std::size_t(area.height()) * 4; }
        };
        void release();

        X11ImageGrabber& grabber_;
        std::vector<Entry> entries_;
        std::optional<SharedSegment> small_;
        bool shared_ = false;
        bool sent_ = false;
    };

    bool usesSharedMemory() const { return sharedMemoryUsable_; }

    // Whether large grabs are handed over in their segments (the default). A stream of frames
    // copies them out instead, so that one segment serves every frame: a segment met for the
    // first time costs the server a page fault per page, and a stream whose consumer holds a few
    // frames would meet new ones all the time.
    void setHandsOver(bool handsOver) { handsOver_ = handsOver; }
    // Keeps a large image the caller made from a grab and is done changing: a later grab is
    // copied into it once every other holder has let it go, for fresh memory for each frame would
    // cost a page fault per page again, on our side. As many are kept as a consumer that falls
    // behind holds at once (up to `keptBytes`, and never fewer than 8), so that it meets no fresh
    // memory either; no more are made than were held at once. Only without handing over.
    void recycle(const QImage& image);

    // Has a segment for grabs of `size` made ready once the thread's event loop has been idle a
    // moment, unless one is waiting already. Without an event loop, nothing happens. Called after
    // a hand-over, and by the display server for the screens' sizes.
    void keepWarm(const QSize& size);
    // The same for grabs of every one of `sizes` at once, as a batch over several screens takes
    // them: one spare per size listed (a size listed twice gets two), each kept when it comes back.
    void keepWarm(const std::vector<QSize>& sizes);
    // Long enough for a capture to be shown first: the server is busy for a moment while it maps
    // a new segment.
    static constexpr int warmUpDelayMilliseconds = 300;
    // How many segments wait for a grab: those given back and the one made ready.
    std::size_t spareSegments() const;

    // Grabs smaller than this many bytes are copied out of the segment, which stays with the
    // grabber: many small grabs would otherwise each hold a segment of their own.
    static constexpr std::size_t handOverBytes = std::size_t(256) << 10;

    class SegmentPool;

private:
    void checkGrab(const QRect& area, int depth) const;
    QImage handOver(const SharedSegment& segment, const QRect& area, int depth);
    QImage imageFromPixels(const std::uint8_t* pixels, const QRect& area, int depth, int stride);
    QImage blankImage(const QSize& size, QImage::Format format);

    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<SegmentPool> segments_;
    bool sharedMemoryUsable_ = false;
    bool swapRedBlue_ = false;
    bool handsOver_ = true;
    // The sizes last asked to be kept warm together (one per screen): a hand-over of one of them
    // leaves the warming to the next keepWarm() of the set.
    std::vector<QSize> warmSizes_;
    // The images kept for copying into, when not handing over (used by the grabbing thread only).
    std::vector<QImage> keptImages_;
    static constexpr std::size_t kKeptImages = 8;
    // About what an encoder's queue and the frames on their way to it hold of 1080p.
    static constexpr std::size_t keptBytes = std::size_t(256) << 20;
};

} // namespace vantorell::platform
