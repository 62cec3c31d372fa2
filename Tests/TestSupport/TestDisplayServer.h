#pragma once

#include "Platform/DisplayServer.h"

#include <QColor>
#include <QImage>

#include <QSemaphore>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>

#include <optional>
#include <vector>

namespace vantorell::testing {

// A display server made of data: the displays and windows a test describes, grabs painted from
// the coordinates they cover, and a record of every call the code under test made.
class TestDisplayServer final : public platform::DisplayServer {
public:
    struct RegionGrab {
        QRect region;
        std::vector<platform::WindowId> leftOut;
    };

    // What desktopContent() returns, unless contentFailure is set.
    platform::DesktopContent content;
    std::optional<QString> contentFailure;
    // The grab with this index (0 = the first) throws grabFailure.
    std::optional<std::size_t> failingGrab;
    QString grabFailure = QStringLiteral("The display went away.");
    bool screenCapturePermission = true;
    bool inputTrust = true;
    std::optional<QPoint> pointer;
    // Paints a region grab instead of desktopPixel() when set: a page that scrolls, for instance.
    std::function<QImage(const QRect& region)> regionPainter;

    // The frame streams asked for, in order, and the handler of the running one, through which a
    // test delivers frames as the stream's thread would.
    std::vector<platform::FrameStreamConfiguration> frameStreams;
    platform::FrameStream::Handler frameHandler;
    bool frameStreamRunning = false;
    int frameStreamStops = 0;
    // The next stream fails to start with this.
    std::optional<QString> frameStreamStartFailure;
    // Called first by a stream's start, on the thread that starts it: a start that takes a while.
    std::function<void()> frameStreamStarting;
    // The running stream ended by itself: its stop reports it.
    bool frameStreamEnded = false;

    int contentQueries = 0;
    int screenCaptureRequests = 0;
    int inputTrustRequests = 0;
    std::vector<platform::PermissionPane> openedPanes;
    std::vector<RegionGrab> regionGrabs;
    std::vector<platform::WindowId> windowGrabs;

    // Grabs apart from the thread that uses the server: offered only when a test asks, and held
    // at `apartGate` (when set) until the test releases one permit per grab. The regions asked
    // for and the threads that asked, guarded by `apartMutex`.
    bool grabsApart = false;
    std::shared_ptr<QSemaphore> apartGate;
    mutable std::mutex apartMutex;
    mutable std::vector<QRect> apartGrabs;
    mutable std::vector<QThread*> apartThreads;

    // The colour every grab gives the desktop pixel at `position`, so a test can tell from an
    // image where it came from.
    static QRgb desktopPixel(const QPoint& position);

    platform::DesktopContent desktopContent() override;
    std::vector<platform::Display> displays() override;
    // The region's pixels, painted by desktopPixel().
    QImage grabRegion(const QRect& region, const std::vector<platform::WindowId>& leftOut) override;
    // The region painted as grabRegion() paints it, when `grabsApart`.
    std::optional<QImage> grabRegionApart(const QRect& region) const override;
    // A window of the content at its frame's size, painted by desktopPixel(); a window not in the
    // content fails as a closed one would.
    QImage grabWindow(platform::WindowId window) override;
    std::unique_ptr<platform::FrameStream>
    makeFrameStream(const platform::FrameStreamConfiguration& configuration,
                    platform::FrameStream::Handler handler) override;
    // Hands `frame` to the running stream's consumer; false when no stream runs.
    bool deliverFrame(platform::VideoFrame frame);
    std::optional<QPoint> pointerPosition() override { return pointer; }
    bool hasScreenCapturePermission() override { return screenCapturePermission; }
    void requestScreenCapturePermission() override { ++screenCaptureRequests; }
    bool isTrustedForInput() override { return inputTrust; }
    void requestInputTrust() override { ++inputTrustRequests; }
    bool openPermissionSettings(platform::PermissionPane pane) override;

private:
    void countGrab();
    std::size_t grabs_ = 0;
};

// Installs a display server as the shared one for the life of this object.
class ScopedSharedDisplayServer {
public:
    explicit ScopedSharedDisplayServer(platform::DisplayServer& server) {
        platform::DisplayServer::setShared(&server);
    }
    ~ScopedSharedDisplayServer() { platform::DisplayServer::setShared(nullptr); }
    ScopedSharedDisplayServer(const ScopedSharedDisplayServer&) = delete;
    ScopedSharedDisplayServer& operator=(const ScopedSharedDisplayServer&) = delete;
};

} // namespace vantorell::testing
