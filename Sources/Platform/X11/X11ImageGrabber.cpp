#include "Platform/X11/X11ImageGrabber.h"

#include "Platform/DisplayServerError.h"

#include <QAbstractEventDispatcher>
#include <QThreadPool>
#include <QTimer>

#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorell::platform {

namespace {

constexpr std::uint32_t kAllPlanes = ~0u;

[[noreturn]] void throwGrabError(int code) {
    throw DisplayServerError(QStringLiteral("The X server could not read the screen (error %1).").arg(code),
                             code);
}

xcb_visualtype_t* rootVisual(xcb_screen_t* screen) {
    for (xcb_depth_iterator_t depth = xcb_screen_allowed_depths_iterator(screen); depth.rem;
         xcb_depth_next(&depth)) {
        for (xcb_visualtype_iterator_t visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
             xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id == screen->root_visual)
                return visual.data;
        }
    }
    return nullptr;
}

// Only the layout every X server on a little-endian machine uses: 32 bits per pixel, 8 per channel.
bool hasSupportedLayout(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    for (xcb_format_iterator_t format = xcb_setup_pixmap_formats_iterator(setup); format.rem;
         xcb_format_next(&format)) {
        if ((format.data->depth == 24 || format.data->depth == 32) && format.data->bits_per_pixel != 32)
            return false;
    }
    return true;
}

} // namespace

// The segments not lent to an image. Shared with the images' clean-up, so a segment comes back
// from whichever thread lets its image go, also after the grabber is gone (it is then detached).
class X11ImageGrabber::SegmentPool : public std::enable_shared_from_this<SegmentPool> {
public:
    explicit SegmentPool(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {}
    ~SegmentPool() { close(); }

    // A kept segment of at least `bytes` that wastes no more than half of itself, or a new one;
    // none when the server cannot attach one.
    std::optional<SharedSegment> take(std::size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            auto best = spares_.end();
            for (auto it = spares_.begin(); it != spares_.end(); ++it) {
                if (it->size >= bytes && it->size / 2 <= bytes &&
                    (best == spares_.end() || it->size < best->size))
                    best = it;
            }
            if (best != spares_.end()) {
                const SharedSegment segment = *best;
                spares_.erase(best);
                return segment;
            }
        }
        return attach(bytes);
    }

    // Keeps `segment` for the next grab; the oldest spare beyond the few kept is detached.
    void give(const SharedSegment& segment) {
        std::optional<SharedSegment> dropped;
        {
            std::lock_guard lock(mutex_);
            if (closed_) {
                dropped = segment;
            } else {
                spares_.push_back(segment);
                if (spares_.size() > std::max(kKeptSpares, kept_)) {
                    dropped = spares_.front();
                    spares_.erase(spares_.begin());
                }
            }
        }
        if (dropped)
            detach(*dropped);
    }

    // Of `sizes` (in bytes; a size listed twice wants two spares), those no spare waits for now;
    // a list of several is kept that many spares from now on.
    std::vector<std::size_t> missing(const std::vector<std::size_t>& sizes) {
        std::lock_guard lock(mutex_);
        if (sizes.size() > 1)
            kept_ = sizes.size();
        std::vector<std::size_t> spare;
        for (const SharedSegment& segment : spares_)
            spare.push_back(segment.size);
        std::vector<std::size_t> missing;
        for (const std::size_t bytes : sizes) {
            const auto found = std::find(spare.begin(), spare.end(), bytes);
            if (found != spare.end())
                spare.erase(found);
            else
                missing.push_back(bytes);
        }
        if (closed_)
            missing.clear();
        return missing;
    }

    // Makes a spare of exactly each of `missing` (in bytes), its memory already mapped on both
    // sides: a segment met for the first time costs the server and us a page fault per page,
    // which on some machines is more than the whole grab.
    void warm(const std::vector<std::size_t>& missing) {
        std::vector<SharedSegment> made;
        for (const std::size_t bytes : missing)
            if (const std::optional<SharedSegment> segment = attach(bytes))
                made.push_back(*segment);
        if (made.empty()) {
            std::lock_guard lock(mutex_);
            warmUpPending_ = false;
            return;
        }
        // The server maps the memory as it first writes each page: a read of the screen into it,
        // whose answers nobody waits for, has it do so now. A grab that takes a segment is
        // answered after these, so they never write over its pixels.
        xcb_connection_t* c = connection_->get();
        const xcb_screen_t* screen = connection_->screen();
        const std::size_t rowBytes = std::size_t(screen->width_in_pixels) * 4;
        for (const SharedSegment& segment : made) {
            const int rows = int(std::min<std::size_t>(segment.size / std::max<std::size_t>(rowBytes, 1),
                                                       screen->height_in_pixels));
            for (int row = 0; row < rows; row += kWarmUpRows) {
                const xcb_shm_get_image_cookie_t cookie = xcb_shm_get_image(
                    c, screen->root, 0, int16_t(row), screen->width_in_pixels,
                    uint16_t(std::min(kWarmUpRows, rows - row)), kAllPlanes, XCB_IMAGE_FORMAT_Z_PIXMAP,
                    segment.id, std::uint32_t(std::size_t(row) * rowBytes));
                xcb_discard_reply(c, cookie.sequence);
            }
        }
        connection_->flush();
        // Our side is mapped by touching every page once, away from the thread that grabs; a
        // segment is lent to no grab before that is done.
        QThreadPool::globalInstance()->start([self = shared_from_this(), made] {
            for (const SharedSegment& segment : made) {
                auto* memory = static_cast<volatile std::uint8_t*>(segment.address);
                for (std::size_t i = 0; i < segment.size; i += kPageBytes)
                    memory[i] = 0;
                self->give(segment);
            }
            std::lock_guard lock(self->mutex_);
            self->warmUpPending_ = false;
        });
    }

    std::size_t spareCount() {
        std::lock_guard lock(mutex_);
        return spares_.size();
    }

    // Whether a warm-up should be asked for: none is on its way yet.
    bool claimWarmUp() {
        std::lock_guard lock(mutex_);
        if (closed_ || warmUpPending_)
            return false;
        warmUpPending_ = true;
        return true;
    }
    void dropWarmUpClaim() {
        std::lock_guard lock(mutex_);
        warmUpPending_ = false;
    }

    // Detaches the spares; segments given back from now on are detached at once.
    void close() {
        std::vector<SharedSegment> spares;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            spares.swap(spares_);
        }
        for (const SharedSegment& segment : spares)
            detach(segment);
    }

private:
    static constexpr std::size_t kKeptSpares = 2;
    // Bands of the warm-up read: the server serves other clients between them.
    static constexpr int kWarmUpRows = 64;
    // Touching one byte in this many maps every page, whatever the page size of the machine.
    static constexpr std::size_t kPageBytes = 4096;

    std::optional<SharedSegment> attach(std::size_t bytes) {
        // Owner-only: the pixels of the screen are nobody else's business.
        const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return std::nullopt;
        void* address = ::shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            ::shmctl(id, IPC_RMID, nullptr);
            return std::nullopt;
        }
        const std::uint32_t segment = xcb_generate_id(connection_->get());
        xcb_generic_error_t* error =
            xcb_request_check(connection_->get(), xcb_shm_attach_checked(connection_->get(), segment, id, 0));
        // Marked for removal at once: the kernel frees it when both sides have detached, also when
        // this process dies.
        ::shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            ::shmdt(address);
            return std::nullopt;
        }
        return SharedSegment{segment, address, bytes};
    }

    void detach(const SharedSegment& segment) {
        x11Ignore(connection_->get(), xcb_shm_detach_checked(connection_->get(), segment.id));
        connection_->flush();
        ::shmdt(segment.address);
    }

    std::shared_ptr<X11Connection> connection_;
    std::mutex mutex_;
    std::vector<SharedSegment> spares_;
    bool closed_ = false;
    bool warmUpPending_ = false;
    // How many spares the last warm-up for several screens asked for, which are kept beyond
    // kKeptSpares.
    std::size_t kept_ = 0;
};

namespace {

// What an image living in a segment needs to give it back.
struct Handover {
    std::shared_ptr<X11ImageGrabber::SegmentPool> pool;
    SharedSegment segment;
};

void giveBack(void* info) {
    std::unique_ptr<Handover> handover(static_cast<Handover*>(info));
    handover->pool->give(handover->segment);
}

} // namespace

X11ImageGrabber::X11ImageGrabber(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)), segments_(std::make_shared<SegmentPool>(connection_)) {
    if (const xcb_visualtype_t* visual = rootVisual(connection_->screen()))
        swapRedBlue_ = visual->red_mask == 0xffu && visual->blue_mask == 0xff0000u;
    if (connection_->hasExtension(&xcb_shm_id)) {
        sharedMemoryUsable_ = x11Reply(connection_->get(), xcb_shm_query_version_reply,
                                       xcb_shm_query_version(connection_->get())) != nullptr;
    }
}

void X11ImageGrabber::keepWarm(const QSize& size) {
    keepWarm(std::vector<QSize>{size});
}

void X11ImageGrabber::keepWarm(const std::vector<QSize>& sizes) {
    if (!sharedMemoryUsable_ || !QAbstractEventDispatcher::instance())
        return;
    std::vector<std::size_t> bytes;
    for (const QSize& size : sizes)
        if (!size.isEmpty())
            bytes.push_back(
                std::max(std::size_t(size.width()) * std::size_t(size.height()) * 4, handOverBytes));
    if (sizes.size() > 1)
        warmSizes_ = sizes;
    if (bytes.empty() || !segments_->claimWarmUp())
        return;
    // Counted now, before the grabs this is called ahead of take their spares: those come back
    // when their images go.
    std::vector<std::size_t> missing = segments_->missing(bytes);
    if (missing.empty()) {
        segments_->dropWarmUpClaim();
        return;
    }
    QTimer::singleShot(warmUpDelayMilliseconds,
                       [pool = std::weak_ptr<SegmentPool>(segments_), missing = std::move(missing)] {
                           if (const auto segments = pool.lock())
                               segments->warm(missing);
                       });
}

std::size_t X11ImageGrabber::spareSegments() const {
    return segments_->spareCount();
}

X11ImageGrabber::~X11ImageGrabber() {
    segments_->close();
}

void X11ImageGrabber::checkGrab(const QRect& area, int depth) const {
    // The protocol carries the area in 16 bits; a larger one would come back as a smaller grab
    // read as the full size.
    if (area.left() < -0x8000 || area.top() < -0x8000 || area.left() > 0x7fff || area.top() > 0x7fff ||
        area.width() > 0xffff || area.height() > 0xffff)
        throw DisplayServerError(
            QStringLiteral("The area to capture (%1 x %2) is larger than the X server can send.")
                .arg(area.width())
                .arg(area.height()));
    if (depth != 24 && depth != 32)
        throw DisplayServerError(
            QStringLiteral("The screen uses a pixel depth of %1 bits, which is not supported.").arg(depth));
    if (!hasSupportedLayout(connection_->get()))
        throw DisplayServerError(QStringLiteral("The screen uses a pixel layout that is not supported."));
}

QImage X11ImageGrabber::grab(xcb_drawable_t drawable, const QRect& area, int depth) {
    if (area.isEmpty())
        return QImage();
    Batch batch(*this);
    batch.add(drawable, area, depth);
    batch.send();
    std::vector<QImage> images = batch.collect();
    if (images.front().isNull())
        throwGrabError(batch.errorCode(0));
    return std::move(images.front());
}

X11ImageGrabber::Batch::~Batch() {
    release();
}

std::size_t X11ImageGrabber::Batch::add(xcb_drawable_t drawable, const QRect& area, int depth) {
    if (sent_)
        throw std::logic_error("a batch of grabs is sent once");
    if (!area.isEmpty())
        grabber_.checkGrab(area, depth);
    Entry entry;
    entry.drawable = drawable;
    entry.area = area;
    entry.depth = depth;
    entries_.push_back(std::move(entry));
    return entries_.size() - 1;
}

void X11ImageGrabber::Batch::send() {
    if (sent_)
        return;
    sent_ = true;
    xcb_connection_t* c = grabber_.connection_->get();
    shared_ = grabber_.sharedMemoryUsable_;
    if (shared_) {
        // Large grabs each get a segment they are handed over in; small ones share one and are
        // copied out of it.
        std::size_t smallBytes = 0;
        for (Entry& entry : entries_) {
            if (entry.area.isEmpty())
                continue;
            if (grabber_.handsOver_ && entry.bytes() >= handOverBytes) {
                entry.own = grabber_.segments_->take(entry.bytes());
                if (!entry.own) {
                    shared_ = false;
                    break;
                }
            } else {
                entry.offset = smallBytes;
                smallBytes += entry.bytes();
            }
        }
        if (shared_ && smallBytes > 0) {
            small_ = grabber_.segments_->take(std::max(smallBytes, handOverBytes));
            shared_ = small_.has_value();
        }
        if (!shared_) {
            // A server that cannot attach our segment (another machine) never will.
            grabber_.sharedMemoryUsable_ = false;
            release();
        }
    }
    for (Entry& entry : entries_) {
        if (entry.area.isEmpty())
            continue;
        const QRect& area = entry.area;
        if (shared_) {
            const SharedSegment& segment = entry.own ? *entry.own : *small_;
            entry.sequence = xcb_shm_get_image(c, entry.drawable, int16_t(area.x()), int16_t(area.y()),
                                               uint16_t(area.width()), uint16_t(area.height()), kAllPlanes,
                                               XCB_IMAGE_FORMAT_Z_PIXMAP, segment.id,
                                               std::uint32_t(entry.own ? 0 : entry.offset))
                                 .sequence;
        } else {
            entry.sequence =
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, entry.drawable, int16_t(area.x()),
                              int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), kAllPlanes)
                    .sequence;
        }
        entry.pending = true;
    }
    xcb_flush(c);
}

std::vector<QImage> X11ImageGrabber::Batch::collect() {
    send();
    xcb_connection_t* c = grabber_.connection_->get();
    std::vector<QImage> images(entries_.size());
    // Every answer is read, also after a failure, so that none is left waiting in the connection.
    std::exception_ptr failure;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        if (!entry.pending)
            continue;
        entry.pending = false;
        xcb_generic_error_t* error = nullptr;
        if (shared_) {
            xcb_shm_get_image_cookie_t cookie{entry.sequence};
            xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(c, cookie, &error);
            if (!reply || failure) {
                entry.errorCode = error ? error->error_code : 0;
                std::free(reply);
                std::free(error);
                continue;
            }
            std::free(reply);
            try {
                if (entry.own) {
                    const SharedSegment segment = *entry.own;
                    entry.own.reset();
                    images[i] = grabber_.handOver(segment, entry.area, entry.depth);
                } else {
                    images[i] = grabber_.imageFromPixels(static_cast<const std::uint8_t*>(small_->address) +
                                                             entry.offset,
                                                         entry.area, entry.depth, entry.area.width() * 4);
                }
            } catch (...) {
                failure = std::current_exception();
            }
        } else {
            xcb_get_image_cookie_t cookie{entry.sequence};
            xcb_get_image_reply_t* reply = xcb_get_image_reply(c, cookie, &error);
            const bool complete =
                reply && std::size_t(xcb_get_image_data_length(reply)) >= entry.bytes() && !failure;
            if (!complete) {
                entry.errorCode = error ? error->error_code : 0;
                std::free(reply);
                std::free(error);
                continue;
            }
            try {
                images[i] = grabber_.imageFromPixels(xcb_get_image_data(reply), entry.area, entry.depth,
                                                     entry.area.width() * 4);
            } catch (...) {
                failure = std::current_exception();
            }
            std::free(reply);
        }
    }
    release();
    if (failure)
        std::rethrow_exception(failure);
    return images;
}

int X11ImageGrabber::Batch::errorCode(std::size_t index) const {
    return index < entries_.size() ? entries_[index].errorCode : 0;
}

void X11ImageGrabber::Batch::release() {
    xcb_connection_t* c = grabber_.connection_->get();
    for (Entry& entry : entries_) {
        if (entry.pending) {
            // Sent but never collected: the answer is dropped, and the segment it lands in is
            // lent to no other grab before it has landed.
            xcb_discard_reply(c, entry.sequence);
            entry.pending = false;
            if (entry.own || small_)
                grabber_.connection_->sync();
        }
    }
    for (Entry& entry : entries_) {
        if (entry.own) {
            grabber_.segments_->give(*entry.own);
            entry.own.reset();
        }
    }
    if (small_) {
        grabber_.segments_->give(*small_);
        small_.reset();
    }
}

QImage X11ImageGrabber::handOver(const SharedSegment& segment, const QRect& area, int depth) {
    const std::size_t bytes = std::size_t(area.width()) * std::size_t(area.height()) * 4;
    auto* pixels = static_cast<std::uint8_t*>(segment.address);
    const bool opaque = depth == 24;
    if (opaque) {
        // The server leaves the fourth byte of a depth-24 pixel undefined; Qt takes it for alpha
        // in some conversions, so it is made opaque here, in place.
        std::size_t i = 0;
#if defined(__SSE2__)
        // Four pixels at a time: the segment is page-aligned and the loop stays in memory speed.
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
        for (; i + 16 <= bytes; i += 16) {
            auto* lane = reinterpret_cast<__m128i*>(pixels + i);
            _mm_store_si128(lane, _mm_or_si128(_mm_load_si128(lane), alpha));
        }
#endif
        for (; i < bytes; i += 4)
            reinterpret_cast<std::uint32_t*>(pixels + i)[0] |= 0xff000000u;
    }
    auto* handover = new Handover{segments_, segment};
    // The segment may stay with its image for long (the history keeps captures): the next grab
    // of this size finds another one ready. A grab of one of several screens leaves that to the
    // next capture's preparation, which finds the segments of the screens' images back by then.
    if (std::find(warmSizes_.begin(), warmSizes_.end(), area.size()) == warmSizes_.end())
        keepWarm(area.size());
    QImage image(pixels, area.width(), area.height(), area.width() * 4,
                 opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied, giveBack, handover);
    if (image.isNull()) {
        giveBack(handover);
        throw DisplayServerError(QStringLiteral("There is not enough memory for a %1 x %2 image.")
                                     .arg(area.width())
                                     .arg(area.height()));
    }
    return swapRedBlue_ ? std::move(image).rgbSwapped() : image;
}

QImage X11ImageGrabber::blankImage(const QSize& size, QImage::Format format) {
    if (!handsOver_) {
        for (auto it = keptImages_.begin(); it != keptImages_.end(); ++it) {
            // Held by nobody else any more: its memory is ours to write again. It leaves the
            // list while it is written, so that the writing never makes it copy itself.
            if (it->isDetached() && it->size() == size && it->format() == format) {
                QImage image = std::move(*it);
                keptImages_.erase(it);
                return image;
            }
        }
    }
    return QImage(size, format);
}

void X11ImageGrabber::recycle(const QImage& image) {
    if (handsOver_ || std::size_t(image.sizeInBytes()) < handOverBytes)
        return;
    const auto bytes = std::size_t(image.sizeInBytes());
    if (keptImages_.size() >= std::max(kKeptImages, keptBytes / bytes))
        keptImages_.erase(keptImages_.begin());
    keptImages_.push_back(image);
}

QImage X11ImageGrabber::imageFromPixels(const std::uint8_t* pixels, const QRect& area, int depth,
                                        int stride) {
    const bool opaque = depth == 24;
    QImage image =
        blankImage(area.size(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw DisplayServerError(QStringLiteral("There is not enough memory for a %1 x %2 image.")
                                     .arg(area.width())
                                     .arg(area.height()));
    // The server leaves the fourth byte of a depth-24 pixel undefined; Qt takes it for alpha in
    // some conversions, so it is made opaque here.
    const std::uint32_t alpha = opaque ? 0xff000000u : 0u;
    const int width = area.width();
    for (int y = 0; y < area.height(); ++y) {
        const auto* source =
            reinterpret_cast<const std::uint32_t*>(pixels + std::size_t(y) * std::size_t(stride));
        auto* target = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        int x = 0;
#if defined(__SSE2__)
        // Four pixels at a time: frames of a recording are copied out here whole.
        const __m128i lanes = _mm_set1_epi32(static_cast<int>(alpha));
        for (; x + 4 <= width; x += 4)
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(target + x),
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x)), lanes));
#endif
        for (; x < width; ++x)
            target[x] = source[x] | alpha;
    }
    return swapRedBlue_ ? std::move(image).rgbSwapped() : image;
}

} // namespace vantorell::platform
