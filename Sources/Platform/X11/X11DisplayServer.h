#pragma once

#include "Platform/DisplayServer.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11ImageGrabber.h"
#include "Platform/X11/X11WindowList.h"

#include <QRegion>

#include <memory>

namespace vantorell::platform {

// The display server of an X11 session: RandR monitors, the window manager's stacking list and
// MIT-SHM grabs. Top-level windows are redirected with Composite from the start, so that the
// pixels under a left-out window can be painted again from the other windows' own pixmaps and a
// covered window can be grabbed whole.
class X11DisplayServer final : public DisplayServer {
public:
    explicit X11DisplayServer(std::shared_ptr<X11Connection> connection);

    ShareableContent shareableContent() override;
    std::vector<Display> displays() override;
    QImage grabRegion(const QRect& region, const std::vector<WindowId>& leftOut) override;
    QImage grabWindow(WindowId window) override;
    // Opens a connection of the stream's own, so that recording never waits for this one.
    std::unique_ptr<FrameStream> makeFrameStream(const FrameStreamConfiguration& configuration,
                                                 FrameStream::Handler handler) override;
    void prepareForCapture() override;
    std::optional<QPoint> pointerPosition() override;
    // X11 guards neither the screen nor input synthesis by a permission.
    bool hasScreenCapturePermission() override { return true; }
    void requestScreenCapturePermission() override {}
    bool isTrustedForInput() override;
    void requestInputTrust() override {}
    bool openPermissionSettings(PermissionPane) override { return false; }

    bool hasComposite() const { return hasComposite_; }
    bool usesSharedMemory() const { return grabber_.usesSharedMemory(); }
    // Segments ready for the next grab: for tests.
    std::size_t spareSegments() const { return grabber_.spareSegments(); }

private:
    void requireConnection() const;
    QRect rootRect() const;
    QImage grabWithRepaint(const QRect& region, const std::vector<xcb_window_t>& leftOut);
    QImage grabWithUnmapping(const QRect& region, const std::vector<xcb_window_t>& leftOut);
    void paintBackground(QImage& image, const QRect& region, const QRegion& area);
    void paintToplevel(QImage& image, const QRect& region, const QRegion& area, const X11Toplevel& top);
    QRegion shapeOf(const X11Toplevel& top);

    std::shared_ptr<X11Connection> connection_;
    X11ImageGrabber grabber_;
    X11WindowList windowList_;
    bool hasComposite_ = false;
    bool hasRandrMonitors_ = false;
    bool hasShape_ = false;
};

} // namespace vantorell::platform
