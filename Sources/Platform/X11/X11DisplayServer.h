#pragma once

#include "Platform/DisplayServer.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11ImageGrabber.h"
#include "Platform/X11/X11WindowList.h"

#include <QRegion>

#include <functional>
#include <memory>
#include <optional>

namespace vantorell::platform {

// The display server of an X11 session: RandR monitors, the window manager's stacking list and
// MIT-SHM grabs. Top-level windows are redirected with Composite from the start, so that the
// pixels under a left-out window can be painted again from the other windows' own pixmaps and a
// covered window can be grabbed whole.
class X11DisplayServer final : public DisplayServer {
public:
    explicit X11DisplayServer(std::shared_ptr<X11Connection> connection);
    ~X11DisplayServer() override;
    X11DisplayServer(const X11DisplayServer&) = delete;
    X11DisplayServer& operator=(const X11DisplayServer&) = delete;

    DesktopContent desktopContent() override;
    std::vector<Display> displays() override;
    QImage grabRegion(const QRect& region, const std::vector<WindowId>& leftOut) override;
    std::vector<QImage> grabRegions(const std::vector<QRect>& regions,
                                    const std::vector<WindowId>& leftOut) override;
    // Opens the connection for the one grab and closes it after; made of nothing but the display's
    // name, so it may run on any thread.
    std::optional<QImage> grabRegionApart(const QRect& region) const override;
    QImage grabWindow(WindowId window) override;
    // Opens a connection of the stream's own, so that recording never waits for this one.
    std::unique_ptr<FrameStream> makeFrameStream(const FrameStreamConfiguration& configuration,
                                                 FrameStream::Handler handler) override;
    void prepareFrameStream() const override;
    void prepareFrameStreamThreads() const override;
    void prepareForCapture() override;
    std::optional<QPoint> pointerPosition() override;
    // X11 guards neither the screen nor input synthesis by a permission.
    bool hasScreenCapturePermission() override { return true; }
    void requestScreenCapturePermission() override {}
    bool isTrustedForInput() override;
    void requestInputTrust() override {}
    bool openPermissionSettings(PermissionPane) override { return false; }

    // For a frame stream on this connection: from now on the window stack, the left-out windows'
    // places and the wallpaper are read again only when the server says they changed, and the
    // windows under the left-out ones keep their named pixmaps between frames.
    void followWindows();
    // grabRegion() for the next frame of a stream. `alongside` is called once, as the grab's
    // requests go out (after them, or where the grab takes several round trips, before the
    // first) and before their answers are read, for requests of the caller's that should share
    // the round trip. Needs followWindows() first.
    QImage grabFollowed(const QRect& region, const std::vector<WindowId>& leftOut,
                        const std::function<void()>& alongside);

    // Hands a frame that grabFollowed() made, and that nobody changes any more, back for reuse
    // once its other holders let it go.
    void recycle(const QImage& image) { grabber_.recycle(image); }

    bool hasComposite() const { return hasComposite_; }
    bool usesSharedMemory() const { return grabber_.usesSharedMemory(); }
    // Segments ready for the next grab: for tests.
    std::size_t spareSegments() const { return grabber_.spareSegments(); }

private:
    void requireConnection() const;
    QRect rootRect() const;
    // The children of the root that hold the left-out windows still there.
    std::vector<xcb_window_t> toplevelsLeftOut(const std::vector<WindowId>& leftOut);
    QImage grabWithRepaint(const QRect& region, const std::vector<xcb_window_t>& leftOut);
    QImage grabWithUnmapping(const QRect& region, const std::vector<xcb_window_t>& leftOut);
    // The parts of the screen where it shows the root itself (its background, or what a
    // compositing manager paints for it), and of them the point nearest to a place.
    struct BareRoot {
        QRegion region;
        std::optional<QPoint> nearest;
    };
    static BareRoot bareRootBeside(const QRect& root, const std::vector<X11Toplevel>& stack,
                                   const QRegion& area);
    void paintBackground(QImage& image, const QRect& region, const QRegion& area, const BareRoot& bare);
    void paintToplevel(QImage& image, const QRect& region, const QRegion& area, const X11Toplevel& top);
    QRegion shapeOf(const X11Toplevel& top);
    void readEvents();
    void rebuildScene(const QRect& region, const std::vector<WindowId>& leftOut);
    void dropScenePixmaps();

    // The pixmap a desktop published as its wallpaper; none when it published none that exists.
    struct Wallpaper {
        xcb_pixmap_t pixmap = XCB_NONE;
        QRect rect;
        int depth = 0;
    };
    Wallpaper currentWallpaper();

    // What grabFollowed() keeps between frames: the part of the region the left-out windows cover,
    // and what is painted there, bottom to top.
    struct Layer {
        X11Toplevel top;
        QRegion covered;
        xcb_pixmap_t pixmap = XCB_NONE;
    };
    struct Scene {
        bool followed = false;
        bool stale = true;
        bool wallpaperStale = true;
        QRect region;
        std::vector<WindowId> leftOut;
        QRegion area;
        std::vector<Layer> layers;
        Wallpaper wallpaper;
        // Where the root shows itself, to read it from when there is no wallpaper.
        BareRoot bare;
    };
    Scene scene_;

    std::shared_ptr<X11Connection> connection_;
    X11ImageGrabber grabber_;
    X11WindowList windowList_;
    bool hasComposite_ = false;
    bool hasRandrMonitors_ = false;
    bool hasShape_ = false;
};

} // namespace vantorell::platform
