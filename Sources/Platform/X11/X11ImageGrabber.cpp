#include "Platform/X11/X11ImageGrabber.h"

#include "Platform/DisplayServerError.h"

#include <xcb/shm.h>

#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace vantorell::platform {

namespace {

constexpr std::uint32_t kAllPlanes = ~0u;

[[noreturn]] void failGrab(xcb_generic_error_t* error) {
    const int code = error ? error->error_code : 0;
    std::free(error);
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

X11ImageGrabber::X11ImageGrabber(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {
    if (const xcb_visualtype_t* visual = rootVisual(connection_->screen()))
        swapRedBlue_ = visual->red_mask == 0xffu && visual->blue_mask == 0xff0000u;
    if (connection_->hasExtension(&xcb_shm_id)) {
        sharedMemoryUsable_ = x11Reply(connection_->get(), xcb_shm_query_version_reply,
                                       xcb_shm_query_version(connection_->get())) != nullptr;
    }
}

X11ImageGrabber::~X11ImageGrabber() {
    releaseSegment();
}

bool X11ImageGrabber::ensureSegment(std::size_t bytes) {
    if (segment_ && segmentSize_ >= bytes)
        return true;
    releaseSegment();
    // Owner-only: the pixels of the screen are nobody else's business.
    const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* address = ::shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        ::shmctl(id, IPC_RMID, nullptr);
        return false;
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
        return false;
    }
    segment_ = segment;
    segmentAddress_ = address;
    segmentSize_ = bytes;
    return true;
}

void X11ImageGrabber::releaseSegment() {
    if (!segment_)
        return;
    x11Ignore(connection_->get(), xcb_shm_detach_checked(connection_->get(), segment_));
    connection_->flush();
    ::shmdt(segmentAddress_);
    segment_ = 0;
    segmentAddress_ = nullptr;
    segmentSize_ = 0;
}

QImage X11ImageGrabber::grab(xcb_drawable_t drawable, const QRect& area, int depth) {
    if (area.isEmpty())
        return QImage();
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
    if (sharedMemoryUsable_) {
        if (ensureSegment(std::size_t(area.width()) * std::size_t(area.height()) * 4))
            return grabShared(drawable, area, depth);
        // A server that cannot attach our segment (another machine) never will.
        sharedMemoryUsable_ = false;
    }
    return grabPlain(drawable, area, depth);
}

QImage X11ImageGrabber::grabShared(xcb_drawable_t drawable, const QRect& area, int depth) {
    xcb_generic_error_t* error = nullptr;
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        connection_->get(),
        xcb_shm_get_image(connection_->get(), drawable, int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), kAllPlanes,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
        &error);
    if (!reply)
        failGrab(error);
    std::free(reply);
    return imageFromPixels(static_cast<const std::uint8_t*>(segmentAddress_), area, depth, area.width() * 4);
}

QImage X11ImageGrabber::grabPlain(xcb_drawable_t drawable, const QRect& area, int depth) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_->get(),
        xcb_get_image(connection_->get(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(area.x()),
                      int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), kAllPlanes),
        &error);
    if (!reply)
        failGrab(error);
    const auto length = std::size_t(xcb_get_image_data_length(reply));
    if (length < std::size_t(area.width()) * std::size_t(area.height()) * 4) {
        std::free(reply);
        failGrab(nullptr);
    }
    QImage image = imageFromPixels(xcb_get_image_data(reply), area, depth, area.width() * 4);
    std::free(reply);
    return image;
}

QImage X11ImageGrabber::imageFromPixels(const std::uint8_t* pixels, const QRect& area, int depth,
                                        int stride) const {
    const bool opaque = depth == 24;
    QImage image(area.size(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw DisplayServerError(QStringLiteral("There is not enough memory for a %1 x %2 image.")
                                     .arg(area.width())
                                     .arg(area.height()));
    // The server leaves the fourth byte of a depth-24 pixel undefined; Qt takes it for alpha in
    // some conversions, so it is made opaque here.
    const std::uint32_t alpha = opaque ? 0xff000000u : 0u;
    for (int y = 0; y < area.height(); ++y) {
        const auto* source =
            reinterpret_cast<const std::uint32_t*>(pixels + std::size_t(y) * std::size_t(stride));
        auto* target = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < area.width(); ++x)
            target[x] = source[x] | alpha;
    }
    return swapRedBlue_ ? std::move(image).rgbSwapped() : image;
}

} // namespace vantorell::platform
