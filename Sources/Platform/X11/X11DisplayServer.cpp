#include "Platform/X11/X11DisplayServer.h"

#include "Platform/X11/X11FrameStream.h"

#include <QPainter>

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace vantorell::platform {

namespace {

// Maps windows back however the grab ends.
class Remapper {
public:
    Remapper(xcb_connection_t* connection, std::vector<xcb_window_t> windows)
        : connection_(connection), windows_(std::move(windows)) {}
    ~Remapper() {
        for (xcb_window_t window : windows_)
            x11Ignore(connection_, xcb_map_window_checked(connection_, window));
        xcb_flush(connection_);
    }
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

private:
    xcb_connection_t* connection_;
    std::vector<xcb_window_t> windows_;
};

// `image`, the pixels of the part of `region` that is on the screen, at its place in the whole
// region; what lies off the screen is black.
QImage placedIn(const QRect& region, const QRect& onScreen, QImage image) {
    if (onScreen == region)
        return image;
    QImage whole(region.size(), image.format());
    whole.fill(Qt::black);
    QPainter(&whole).drawImage(onScreen.topLeft() - region.topLeft(), image);
    return whole;
}

// The properties a desktop publishes its wallpaper pixmap in, the common one first.
const char* const wallpaperProperties[] = {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"};

// Paints `area` of `image`, which shows `shown` of the screen (both in root coordinates), with the
// root as it shows beside each row: the colours just left and right of the row blended across it,
// which is exact for a plain background and follows a gradient; where neither side is bare root,
// `elsewhere`, its colour at the nearest bare point.
void paintBareRoot(QImage& image, const QRect& shown, const QRegion& area, const QRegion& bare,
                   QRgb elsewhere) {
    if (image.depth() != 32)
        image.convertTo(QImage::Format_RGB32);
    // A pixel off the area's edge, which a manager's shadow or an encoder's blur might touch.
    constexpr int gap = 2;
    const auto beside = [&](QPoint point) -> std::optional<QRgb> {
        if (!shown.contains(point) || !bare.contains(point))
            return std::nullopt;
        return image.pixel(point - shown.topLeft());
    };
    const auto blend = [](int from, int to, int step, int steps) {
        return from + (to - from) * step / steps;
    };
    const QRegion painted = area & shown;
    for (const QRect& rect : painted) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const std::optional<QRgb> left = beside(QPoint(rect.left() - gap, y));
            const std::optional<QRgb> right = beside(QPoint(rect.right() + gap, y));
            const int steps = rect.width() - 1 + 2 * gap;
            const QRgb same = left ? *left : right ? *right : elsewhere;
            const bool blended = left && right && *left != *right;
            // Opaque colours read the same in each of the 32-bit formats a grab comes in.
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y - shown.top()));
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const int step = x - (rect.left() - gap);
                row[x - shown.left()] = blended ? qRgb(blend(qRed(*left), qRed(*right), step, steps),
                                                       blend(qGreen(*left), qGreen(*right), step, steps),
                                                       blend(qBlue(*left), qBlue(*right), step, steps))
                                                : same;
            }
        }
    }
}

} // namespace

X11DisplayServer::X11DisplayServer(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)), grabber_(connection_), windowList_(connection_) {
    xcb_connection_t* c = connection_->get();
    if (connection_->hasExtension(&xcb_composite_id)) {
        auto version = x11Reply(c, xcb_composite_query_version_reply, xcb_composite_query_version(c, 0, 4));
        if (version && (version->major_version > 0 || version->minor_version >= 2)) {
            // Automatic redirection keeps the screen as it was while every top-level also keeps
            // its own pixmap. It holds for the life of this connection.
            xcb_generic_error_t* error =
                xcb_request_check(c, xcb_composite_redirect_subwindows_checked(
                                         c, connection_->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC));
            hasComposite_ = error == nullptr;
            std::free(error);
        }
    }
    if (connection_->hasExtension(&xcb_randr_id)) {
        auto version = x11Reply(c, xcb_randr_query_version_reply, xcb_randr_query_version(c, 1, 5));
        hasRandrMonitors_ = version && (version->major_version > 1 || version->minor_version >= 5);
    }
    if (connection_->hasExtension(&xcb_shape_id))
        hasShape_ = x11Reply(c, xcb_shape_query_version_reply, xcb_shape_query_version(c)) != nullptr;
    connection_->internAtoms({wallpaperProperties[0], wallpaperProperties[1]});
}

void X11DisplayServer::prepareForCapture() {
    // Made ready a moment after the capture is shown; until it is, grabs make their own. A grab
    // of every display at once takes one per display.
    std::vector<QSize> sizes;
    if (connection_->isAlive())
        for (const Display& display : displays())
            sizes.push_back((display.geometry & rootRect()).size());
    grabber_.keepWarm(sizes);
}

X11DisplayServer::~X11DisplayServer() {
    if (connection_->isAlive()) {
        dropScenePixmaps();
        connection_->flush();
    }
}

void X11DisplayServer::requireConnection() const {
    if (!connection_->isAlive())
        throw DisplayServerError(QStringLiteral("The connection to the X server was lost."));
}

QRect X11DisplayServer::rootRect() const {
    return QRect(0, 0, connection_->screen()->width_in_pixels, connection_->screen()->height_in_pixels);
}

std::vector<Display> X11DisplayServer::displays() {
    requireConnection();
    xcb_connection_t* c = connection_->get();
    std::vector<Display> result;
    if (hasRandrMonitors_) {
        auto monitors =
            x11Reply(c, xcb_randr_get_monitors_reply, xcb_randr_get_monitors(c, connection_->root(), 1));
        if (monitors) {
            std::vector<std::pair<Display, xcb_get_atom_name_cookie_t>> named;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* monitor = it.data;
                named.emplace_back(Display{monitor->name, QString(),
                                           QRect(monitor->x, monitor->y, monitor->width, monitor->height)},
                                   xcb_get_atom_name(c, monitor->name));
            }
            for (auto& [display, cookie] : named) {
                if (auto name = x11Reply(c, xcb_get_atom_name_reply, cookie))
                    display.name = QString::fromUtf8(xcb_get_atom_name_name(name.get()),
                                                     xcb_get_atom_name_name_length(name.get()));
                if (!display.geometry.isEmpty())
                    result.push_back(display);
            }
        }
    }
    if (result.empty())
        result.push_back(Display{connection_->root(), QString(), rootRect()});
    return result;
}

DesktopContent X11DisplayServer::desktopContent() {
    requireConnection();
    DesktopContent content{displays(), windowList_.windows()};
    requireConnection();
    return content;
}

std::optional<QPoint> X11DisplayServer::pointerPosition() {
    xcb_connection_t* c = connection_->get();
    auto pointer = x11Reply(c, xcb_query_pointer_reply, xcb_query_pointer(c, connection_->root()));
    if (!pointer || !pointer->same_screen)
        return std::nullopt;
    return QPoint(pointer->root_x, pointer->root_y);
}

bool X11DisplayServer::isTrustedForInput() {
    return connection_->hasExtension(&xcb_test_id);
}

std::vector<xcb_window_t> X11DisplayServer::toplevelsLeftOut(const std::vector<WindowId>& leftOut) {
    std::vector<xcb_window_t> tops;
    if (leftOut.empty())
        return tops;
    for (xcb_window_t top :
         windowList_.toplevelsOf(std::vector<xcb_window_t>(leftOut.begin(), leftOut.end()))) {
        if (top != XCB_NONE)
            tops.push_back(top);
    }
    return tops;
}

QImage X11DisplayServer::grabRegion(const QRect& region, const std::vector<WindowId>& leftOut) {
    requireConnection();
    const QRect onScreen = region & rootRect();
    if (onScreen.isEmpty())
        throw DisplayServerError(QStringLiteral("The area to capture lies outside the screen."));

    const std::vector<xcb_window_t> tops = toplevelsLeftOut(leftOut);
    QImage image;
    if (tops.empty())
        image = grabber_.grab(connection_->root(), onScreen, connection_->screen()->root_depth);
    else if (hasComposite_)
        image = grabWithRepaint(onScreen, tops);
    else
        image = grabWithUnmapping(onScreen, tops);
    return placedIn(region, onScreen, std::move(image));
}

std::vector<QImage> X11DisplayServer::grabRegions(const std::vector<QRect>& regions,
                                                  const std::vector<WindowId>& leftOut) {
    requireConnection();
    if (!toplevelsLeftOut(leftOut).empty())
        return DisplayServer::grabRegions(regions, leftOut);
    std::vector<QRect> onScreen;
    for (const QRect& region : regions) {
        onScreen.push_back(region & rootRect());
        if (onScreen.back().isEmpty())
            throw DisplayServerError(QStringLiteral("The area to capture lies outside the screen."));
    }
    // Asked for together, answered together: one round trip for every display.
    X11ImageGrabber::Batch batch(grabber_);
    for (const QRect& area : onScreen)
        batch.add(connection_->root(), area, connection_->screen()->root_depth);
    std::vector<QImage> images = batch.collect();
    for (std::size_t index = 0; index < images.size(); ++index) {
        if (images[index].isNull())
            throw DisplayServerError(QStringLiteral("The X server could not read the screen (error %1).")
                                         .arg(batch.errorCode(index)),
                                     batch.errorCode(index));
        images[index] = placedIn(regions[index], onScreen[index], std::move(images[index]));
    }
    return images;
}

std::optional<QImage> X11DisplayServer::grabRegionApart(const QRect& region) const {
    const std::shared_ptr<X11Connection> connection = X11Connection::open(connection_->displayName());
    if (!connection || !connection->isAlive())
        throw DisplayServerError(QStringLiteral("The connection to the X server was lost."));
    const QRect root(0, 0, connection->screen()->width_in_pixels, connection->screen()->height_in_pixels);
    const QRect onScreen = region & root;
    if (onScreen.isEmpty())
        throw DisplayServerError(QStringLiteral("The area to capture lies outside the screen."));
    X11ImageGrabber grabber(connection);
    // Copied out of the segment, which goes with the grabber and the connection when this returns.
    grabber.setHandsOver(false);
    return placedIn(region, onScreen,
                    grabber.grab(connection->root(), onScreen, connection->screen()->root_depth));
}

QImage X11DisplayServer::grabWithRepaint(const QRect& region, const std::vector<xcb_window_t>& leftOut) {
    const std::set<xcb_window_t> out(leftOut.begin(), leftOut.end());
    const std::vector<X11Toplevel> stack = windowList_.toplevels();
    QImage image = grabber_.grab(connection_->root(), region, connection_->screen()->root_depth);

    QRegion area;
    for (const X11Toplevel& top : stack) {
        if (top.isViewable && out.count(top.window))
            area |= QRegion(top.frame & region);
    }
    if (area.isEmpty())
        return image;
    paintBackground(image, region, area, bareRootBeside(rootRect(), stack, area));
    for (const X11Toplevel& top : stack) {
        if (!top.isViewable || !top.isInputOutput || out.count(top.window) || !area.intersects(top.frame))
            continue;
        QRegion covered = area & top.frame;
        if (hasShape_)
            covered &= shapeOf(top);
        if (!covered.isEmpty())
            paintToplevel(image, region, covered, top);
    }
    return image;
}

QImage X11DisplayServer::grabWithUnmapping(const QRect& region, const std::vector<xcb_window_t>& leftOut) {
    xcb_connection_t* c = connection_->get();
    std::vector<xcb_window_t> unmapped;
    for (const X11Toplevel& top : windowList_.toplevels()) {
        if (top.isViewable && std::find(leftOut.begin(), leftOut.end(), top.window) != leftOut.end()) {
            x11Ignore(c, xcb_unmap_window_checked(c, top.window));
            unmapped.push_back(top.window);
        }
    }
    Remapper remap(c, unmapped);
    connection_->sync();
    return grabber_.grab(connection_->root(), region, connection_->screen()->root_depth);
}

// The parts of `root` that no window of `stack` covers, where the screen shows the root itself
// (its background, or what a compositing manager paints for it), and the bare point nearest to
// `area`: a plain background reads the same anywhere, a picture most alike near by.
X11DisplayServer::BareRoot X11DisplayServer::bareRootBeside(const QRect& root,
                                                            const std::vector<X11Toplevel>& stack,
                                                            const QRegion& area) {
    // The nearest point keeps a few pixels away from the windows where it can, clear of the
    // shadows a compositing manager may draw around them.
    constexpr int clearance = 8;
    QRegion bare(root);
    QRegion clear(root);
    for (const X11Toplevel& top : stack) {
        // A shaped window counts whole: a point in its holes might be the window after all.
        if (top.isViewable && top.isInputOutput) {
            bare -= QRegion(top.frame);
            clear -= QRegion(top.frame.adjusted(-clearance, -clearance, clearance, clearance));
        }
    }
    const QRegion& candidates = clear.isEmpty() ? bare : clear;
    const QPoint target = area.boundingRect().center();
    std::optional<QPoint> nearest;
    qint64 nearestDistance = 0;
    for (const QRect& rect : candidates) {
        const QPoint point(std::clamp(target.x(), rect.left(), rect.right()),
                           std::clamp(target.y(), rect.top(), rect.bottom()));
        const qint64 dx = point.x() - target.x();
        const qint64 dy = point.y() - target.y();
        if (!nearest || dx * dx + dy * dy < nearestDistance) {
            nearest = point;
            nearestDistance = dx * dx + dy * dy;
        }
    }
    return BareRoot{bare, nearest};
}

// What lies under every window: the wallpaper pixmap a desktop publishes on the root, else the
// root as it shows beside the area (a plain background, as xsetroot -solid sets it, or the fill of
// a compositing manager), else black.
void X11DisplayServer::paintBackground(QImage& image, const QRect& region, const QRegion& area,
                                       const BareRoot& bare) {
    const Wallpaper wallpaper = currentWallpaper();
    if (wallpaper.pixmap == XCB_NONE) {
        QRgb elsewhere = qRgb(0, 0, 0);
        if (bare.nearest && region.contains(*bare.nearest)) {
            elsewhere = image.pixel(*bare.nearest - region.topLeft());
        } else if (bare.nearest) {
            try {
                elsewhere = grabber_
                                .grab(connection_->root(), QRect(*bare.nearest, QSize(1, 1)),
                                      connection_->screen()->root_depth)
                                .pixel(0, 0);
            } catch (const DisplayServerError&) {
            }
        }
        paintBareRoot(image, region, area, bare.region, elsewhere);
        return;
    }
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.translate(-region.topLeft());
    for (const QRect& rect : area)
        painter.fillRect(rect, Qt::black);
    for (const QRect& rect : area) {
        const QRect part = rect & wallpaper.rect;
        if (part.isEmpty())
            continue;
        try {
            painter.drawImage(part.topLeft(), grabber_.grab(wallpaper.pixmap, part, wallpaper.depth));
        } catch (const DisplayServerError&) {
            return;
        }
    }
}

X11DisplayServer::Wallpaper X11DisplayServer::currentWallpaper() {
    xcb_connection_t* c = connection_->get();
    for (const char* name : wallpaperProperties) {
        const auto property =
            connection_->property(connection_->root(), connection_->atom(name), 4, XCB_ATOM_PIXMAP);
        if (!property || property->cardinals().size() != 1)
            continue;
        const xcb_pixmap_t pixmap = property->cardinals().front();
        if (pixmap == XCB_NONE)
            continue;
        // A pixmap whose owner has gone is no wallpaper any more.
        if (auto geometry = x11Reply(c, xcb_get_geometry_reply, xcb_get_geometry(c, pixmap)))
            return Wallpaper{pixmap, QRect(0, 0, geometry->width, geometry->height), geometry->depth};
    }
    return {};
}

void X11DisplayServer::paintToplevel(QImage& image, const QRect& region, const QRegion& area,
                                     const X11Toplevel& top) {
    xcb_connection_t* c = connection_->get();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, top.window, pixmap));
    if (error) {
        // Unmapped or destroyed since the stack was read: nothing of it is on the screen.
        std::free(error);
        return;
    }
    QPainter painter(&image);
    painter.translate(-region.topLeft());
    painter.setCompositionMode(top.depth == 32 ? QPainter::CompositionMode_SourceOver
                                               : QPainter::CompositionMode_Source);
    try {
        for (const QRect& rect : area)
            painter.drawImage(rect.topLeft(),
                              grabber_.grab(pixmap, rect.translated(-top.frame.topLeft()), top.depth));
    } catch (const DisplayServerError&) {
        x11Ignore(c, xcb_free_pixmap_checked(c, pixmap));
        throw;
    }
    x11Ignore(c, xcb_free_pixmap_checked(c, pixmap));
}

QRegion X11DisplayServer::shapeOf(const X11Toplevel& top) {
    xcb_connection_t* c = connection_->get();
    auto extents = x11Reply(c, xcb_shape_query_extents_reply, xcb_shape_query_extents(c, top.window));
    if (!extents || !extents->bounding_shaped)
        return QRegion(top.frame);
    auto rectangles = x11Reply(c, xcb_shape_get_rectangles_reply,
                               xcb_shape_get_rectangles(c, top.window, XCB_SHAPE_SK_BOUNDING));
    if (!rectangles)
        return QRegion(top.frame);
    // Shape rectangles are relative to the window's inside corner, within its border.
    const QPoint origin = top.frame.topLeft() + QPoint(top.border, top.border);
    QRegion shape;
    const xcb_rectangle_t* rect = xcb_shape_get_rectangles_rectangles(rectangles.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(rectangles.get()); ++i)
        shape |= QRect(origin.x() + rect[i].x, origin.y() + rect[i].y, rect[i].width, rect[i].height);
    return shape;
}

QImage X11DisplayServer::grabWindow(WindowId window) {
    requireConnection();
    xcb_connection_t* c = connection_->get();
    const xcb_window_t top = windowList_.toplevelsOf({window}).front();
    if (top == XCB_NONE)
        throw DisplayServerError(QStringLiteral("The window is no longer available."), XCB_WINDOW);
    auto attributes = x11Reply(c, xcb_get_window_attributes_reply, xcb_get_window_attributes(c, top));
    auto geometry = x11Reply(c, xcb_get_geometry_reply, xcb_get_geometry(c, top));
    if (!attributes || !geometry)
        throw DisplayServerError(QStringLiteral("The window is no longer available."), XCB_WINDOW);
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        throw DisplayServerError(QStringLiteral("The window is not on screen."));
    const int border = geometry->border_width;
    const QRect frame(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
    // A window may be far larger than any screen (another program decides its size); beyond a
    // few screens' worth of pixels only the part the screens show is taken, so the grab's cost
    // stays bounded.
    const QRect screen = rootRect();
    const qint64 budget = std::max<qint64>(4 * qint64(screen.width()) * screen.height(), 64 * 1024 * 1024);
    if (qint64(frame.width()) * frame.height() > budget || frame.width() > 0xffff ||
        frame.height() > 0xffff) {
        const QRect shown = frame & screen;
        if (shown.isEmpty())
            throw DisplayServerError(QStringLiteral("The window is not on screen."));
        return grabRegion(shown, {});
    }
    if (!hasComposite_)
        return grabRegion(frame, {});
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, top, pixmap));
    if (error) {
        std::free(error);
        throw DisplayServerError(QStringLiteral("The window is no longer available."), XCB_WINDOW);
    }
    try {
        QImage image = grabber_.grab(pixmap, QRect(QPoint(0, 0), frame.size()), geometry->depth);
        x11Ignore(c, xcb_free_pixmap_checked(c, pixmap));
        return image;
    } catch (const DisplayServerError&) {
        x11Ignore(c, xcb_free_pixmap_checked(c, pixmap));
        throw;
    }
}

void X11DisplayServer::followWindows() {
    requireConnection();
    xcb_connection_t* c = connection_->get();
    // Events of this client's own choosing on the root: every change of its children's stacking,
    // places, sizes and mapping, and of its properties (the wallpaper).
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    x11Ignore(c, xcb_change_window_attributes_checked(c, connection_->root(), XCB_CW_EVENT_MASK, &mask));
    connection_->flush();
    scene_.followed = true;
    scene_.stale = true;
    grabber_.setHandsOver(false);
    scene_.wallpaperStale = true;
}

void X11DisplayServer::readEvents() {
    xcb_connection_t* c = connection_->get();
    const xcb_atom_t wallpaper = connection_->atom(wallpaperProperties[0]);
    const xcb_atom_t otherWallpaper = connection_->atom(wallpaperProperties[1]);
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const xcb_atom_t changed = reinterpret_cast<xcb_property_notify_event_t*>(event)->atom;
            if (changed == wallpaper || changed == otherWallpaper)
                scene_.wallpaperStale = true;
        } else if (type != 0) {
            // Anything else chosen here (a window mapped, moved, restacked, resized, reshaped,
            // reparented or gone) changes what lies under the left-out windows. Errors of the
            // unchecked requests below are dropped: a pixmap that could not be named fails its
            // grab, which makes the scene stale too.
            scene_.stale = true;
        }
        std::free(event);
    }
}

void X11DisplayServer::dropScenePixmaps() {
    xcb_connection_t* c = connection_->get();
    for (Layer& layer : scene_.layers) {
        if (layer.pixmap != XCB_NONE)
            xcb_free_pixmap(c, layer.pixmap);
    }
    scene_.layers.clear();
}

void X11DisplayServer::rebuildScene(const QRect& region, const std::vector<WindowId>& leftOut) {
    xcb_connection_t* c = connection_->get();
    dropScenePixmaps();
    scene_.region = region;
    scene_.leftOut = leftOut;
    scene_.area = QRegion();
    scene_.bare = {};
    scene_.stale = false;

    const std::vector<xcb_window_t> tops = toplevelsLeftOut(leftOut);
    const std::set<xcb_window_t> out(tops.begin(), tops.end());
    if (out.empty())
        return;
    const std::vector<X11Toplevel> stack = windowList_.toplevels();
    for (const X11Toplevel& top : stack) {
        if (top.isViewable && out.count(top.window))
            scene_.area |= QRegion(top.frame & region);
    }
    if (scene_.area.isEmpty())
        return;
    scene_.bare = bareRootBeside(rootRect(), stack, scene_.area);
    for (const X11Toplevel& top : stack) {
        if (!top.isViewable || !top.isInputOutput || out.count(top.window) ||
            !scene_.area.intersects(top.frame))
            continue;
        QRegion covered = scene_.area & top.frame;
        if (hasShape_) {
            // A change of shape is told like the other changes.
            xcb_shape_select_input(c, top.window, 1);
            covered &= shapeOf(top);
        }
        if (covered.isEmpty())
            continue;
        // The window's pixmap as it is now; a new one replaces it when the window is resized or
        // mapped again, which makes the scene stale.
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_composite_name_window_pixmap(c, top.window, pixmap);
        scene_.layers.push_back(Layer{top, covered, pixmap});
    }
}

QImage X11DisplayServer::grabFollowed(const QRect& region, const std::vector<WindowId>& leftOut,
                                      const std::function<void()>& alongside) {
    requireConnection();
    const QRect onScreen = region & rootRect();
    if (onScreen.isEmpty())
        throw DisplayServerError(QStringLiteral("The area to capture lies outside the screen."));
    // Read every frame, so that the events chosen in followWindows() never pile up.
    readEvents();
    if (!leftOut.empty() && (!hasComposite_ || !scene_.followed)) {
        // The caller's requests go first here, for the grab waits for its answers one by one.
        if (alongside)
            alongside();
        return grabRegion(region, leftOut);
    }
    if (scene_.stale || scene_.region != onScreen || scene_.leftOut != leftOut)
        rebuildScene(onScreen, leftOut);
    if (!scene_.area.isEmpty() && scene_.wallpaperStale) {
        scene_.wallpaperStale = false;
        scene_.wallpaper = currentWallpaper();
    }

    // The whole frame in one round trip: the screen, the wallpaper and the windows under the
    // left-out ones, and whatever the caller adds.
    X11ImageGrabber::Batch batch(grabber_);
    batch.add(connection_->root(), onScreen, connection_->screen()->root_depth);
    std::vector<std::pair<QPoint, std::size_t>> wallpaperParts;
    // Without a wallpaper pixmap the root's colour is read where it shows, every frame: a plain
    // background changes without a word to anyone.
    std::optional<std::size_t> bareRootPart;
    if (!scene_.area.isEmpty() && scene_.wallpaper.pixmap != XCB_NONE) {
        for (const QRect& rect : scene_.area) {
            const QRect part = rect & scene_.wallpaper.rect;
            if (!part.isEmpty())
                wallpaperParts.emplace_back(part.topLeft(),
                                            batch.add(scene_.wallpaper.pixmap, part, scene_.wallpaper.depth));
        }
    } else if (!scene_.area.isEmpty() && scene_.bare.nearest && !onScreen.contains(*scene_.bare.nearest)) {
        bareRootPart = batch.add(connection_->root(), QRect(*scene_.bare.nearest, QSize(1, 1)),
                                 connection_->screen()->root_depth);
    }
    std::vector<std::vector<std::pair<QPoint, std::size_t>>> layerParts(scene_.layers.size());
    for (std::size_t i = 0; i < scene_.layers.size(); ++i) {
        const Layer& layer = scene_.layers[i];
        for (const QRect& rect : layer.covered)
            layerParts[i].emplace_back(
                rect.topLeft(),
                batch.add(layer.pixmap, rect.translated(-layer.top.frame.topLeft()), layer.top.depth));
    }
    batch.send();
    if (alongside)
        alongside();
    std::vector<QImage> images = batch.collect();
    if (images.front().isNull())
        throw DisplayServerError(
            QStringLiteral("The X server could not read the screen (error %1).").arg(batch.errorCode(0)),
            batch.errorCode(0));
    QImage image = std::move(images.front());

    if (!scene_.area.isEmpty()) {
        if (scene_.wallpaper.pixmap == XCB_NONE) {
            QRgb elsewhere = qRgb(0, 0, 0);
            if (bareRootPart && !images[*bareRootPart].isNull())
                elsewhere = images[*bareRootPart].pixel(0, 0);
            else if (!bareRootPart && scene_.bare.nearest)
                elsewhere = image.pixel(*scene_.bare.nearest - onScreen.topLeft());
            paintBareRoot(image, onScreen, scene_.area, scene_.bare.region, elsewhere);
        }
        QPainter painter(&image);
        painter.translate(-onScreen.topLeft());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (scene_.wallpaper.pixmap != XCB_NONE) {
            for (const QRect& rect : scene_.area)
                painter.fillRect(rect, Qt::black);
        }
        for (const auto& [at, index] : wallpaperParts) {
            if (images[index].isNull())
                scene_.wallpaperStale = true;
            else
                painter.drawImage(at, images[index]);
        }
        for (std::size_t i = 0; i < scene_.layers.size(); ++i) {
            painter.setCompositionMode(scene_.layers[i].top.depth == 32 ? QPainter::CompositionMode_SourceOver
                                                                        : QPainter::CompositionMode_Source);
            for (const auto& [at, index] : layerParts[i]) {
                // A window gone since its pixmap was named: read the stack again next frame.
                if (images[index].isNull())
                    scene_.stale = true;
                else
                    painter.drawImage(at, images[index]);
            }
        }
    }
    return placedIn(region, onScreen, std::move(image));
}

void X11DisplayServer::prepareFrameStream() const {
    X11FrameStream::prepare(connection_->displayName());
}

void X11DisplayServer::prepareFrameStreamThreads() const {
    X11FrameStream::prepareThreads();
}

std::unique_ptr<FrameStream> X11DisplayServer::makeFrameStream(const FrameStreamConfiguration& configuration,
                                                               FrameStream::Handler handler) {
    requireConnection();
    return std::make_unique<X11FrameStream>(connection_->displayName(), configuration, std::move(handler));
}

} // namespace vantorell::platform
