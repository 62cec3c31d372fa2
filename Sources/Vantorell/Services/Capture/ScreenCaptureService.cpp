#include "Vantorell/Services/Capture/ScreenCaptureService.h"

#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "VantorellCore/Support/Rounding.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>

namespace vantorell {

namespace {

constexpr double kMinimumSelectionPoints = 2.0;
constexpr double kMinimumPickableWidth = 60.0;
constexpr double kMinimumPickableHeight = 40.0;
constexpr double kFallbackWindowScale = 2.0;

QString windowAppName(const platform::WindowInfo& window) {
    return window.applicationName.value_or(QStringLiteral("Window"));
}

std::set<platform::WindowId> qtWindowIds() {
    std::set<platform::WindowId> ids;
    const QWindowList windows = QGuiApplication::allWindows();
    for (const QWindow* window : windows) {
        // winId() would create a native window for one that has none yet.
        if (window->handle())
            ids.insert(static_cast<platform::WindowId>(window->winId()));
    }
    return ids;
}

int pixelsFromPoints(double points, double scale, int minimum) {
    return roundedToInt(points * scale, minimum, INT_MAX, minimum);
}

// The grab comes in the display's device pixels; the snapshot promises points times scale.
QImage resizedTo(QImage image, const QSize& size) {
    if (image.size() == size)
        return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

template <typename Operation> auto passingOnGrabFailures(Operation operation) {
    try {
        return operation();
    } catch (const platform::DisplayServerError& error) {
        throw SystemError(error.code(), error.description());
    }
}

// The pixels of `image` under `rect`. A crop that is most of the image is a view that keeps the
// image alive instead of copying its pixels; a smaller one gets pixels of its own, so that a few
// small crops kept in the history do not each hold a whole display. Formats whose pixels do not
// start on a byte are always copied.
QImage subImage(const QImage& image, const QRect& rect) {
    const qint64 cropPixels = qint64(rect.width()) * rect.height();
    const qint64 imagePixels = qint64(image.width()) * image.height();
    if (image.depth() % 8 != 0 || cropPixels * 2 < imagePixels)
        return image.copy(rect);
    auto* keeper = new QImage(image);
    const uchar* first = keeper->constBits() + qsizetype(rect.y()) * keeper->bytesPerLine() +
                         qsizetype(rect.x()) * (keeper->depth() / 8);
    QImage view(
        first, rect.width(), rect.height(), keeper->bytesPerLine(), keeper->format(),
        [](void* owner) { delete static_cast<QImage*>(owner); }, keeper);
    view.setColorTable(keeper->colorTable());
    return view;
}

} // namespace

ScreenCaptureService& ScreenCaptureService::shared() {
    static ScreenCaptureService service;
    return service;
}

platform::DisplayServer& ScreenCaptureService::server() const {
    return server_ ? *server_ : platform::DisplayServer::shared();
}

platform::DesktopContent ScreenCaptureService::fetchDesktopContent() {
    try {
        return server().desktopContent();
    } catch (const platform::DisplayServerError& error) {
        if (server().hasScreenCapturePermission())
            throw ScreenCaptureError::captureFailed(error.description());
        server().requestScreenCapturePermission();
        throw ScreenCaptureError::permissionDenied();
    }
}

std::vector<platform::WindowId>
ScreenCaptureService::vantorellExcludedWindows(const platform::DesktopContent& content) {
    const std::int64_t ownPid = QCoreApplication::applicationPid();
    const std::set<platform::WindowId> qtIds = qtWindowIds();
    std::vector<platform::WindowId> own;
    for (const platform::WindowInfo& window : content.windows) {
        if ((window.processId && *window.processId == ownPid) || qtIds.count(window.id))
            own.push_back(window.id);
    }
    return own;
}

const platform::Display*
ScreenCaptureService::displayShowing(const QScreen* screen, const std::vector<platform::Display>& displays) {
    const auto id = ScreenCoordinateHelper::displayID(screen, displays);
    if (!id)
        return nullptr;
    const auto display =
        std::find_if(displays.begin(), displays.end(),
                     [&](const platform::Display& candidate) { return candidate.id == *id; });
    return display == displays.end() ? nullptr : &*display;
}

QSizeF ScreenCaptureService::displayPoints(const platform::Display& display,
                                           const std::vector<platform::Display>& displays, double scale,
                                           const QList<QScreen*>& screens) {
    for (const QScreen* candidate : screens) {
        if (ScreenCoordinateHelper::displayID(candidate, displays) == display.id)
            return candidate->geometry().size();
    }
    return QSizeF(display.geometry.size()) / scale;
}

DisplaySnapshot ScreenCaptureService::captureDisplay(QScreen* screen, const platform::Display& display,
                                                     const std::vector<platform::Display>& displays,
                                                     const std::vector<platform::WindowId>& leftOut) {
    QImage image = passingOnGrabFailures([&] { return server().grabRegion(display.geometry, leftOut); });
    return snapshotOf(screen, display, displays, std::move(image));
}

DisplaySnapshot ScreenCaptureService::snapshotOf(QScreen* screen, const platform::Display& display,
                                                 const std::vector<platform::Display>& displays,
                                                 QImage image) {
    const double scale = screen->devicePixelRatio();
    // A display no screen shows is taken at this screen's scale.
    const QSizeF points = displayPoints(display, displays, scale, QGuiApplication::screens());
    const QSize pixels(pixelsFromPoints(points.width(), scale, 1),
                       pixelsFromPoints(points.height(), scale, 1));
    return DisplaySnapshot{screen, display, resizedTo(std::move(image), pixels), scale};
}

QCoro::Task<std::vector<DisplaySnapshot>> ScreenCaptureService::captureAllDisplaySnapshots() {
    const platform::DesktopContent content = fetchDesktopContent();
    const std::vector<platform::WindowId> own = vantorellExcludedWindows(content);
    std::vector<std::pair<QScreen*, const platform::Display*>> shown;
    std::vector<QRect> regions;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (const platform::Display* display = displayShowing(screen, content.displays)) {
            shown.emplace_back(screen, display);
            regions.push_back(display->geometry);
        }
    }
    if (shown.empty())
        throw ScreenCaptureError::noDisplayFound();
    // Every display in one go: over many monitors the grabs are answered together.
    std::vector<QImage> images = passingOnGrabFailures([&] { return server().grabRegions(regions, own); });
    std::vector<DisplaySnapshot> snapshots;
    for (std::size_t index = 0; index < shown.size(); ++index)
        snapshots.push_back(
            snapshotOf(shown[index].first, *shown[index].second, content.displays, std::move(images[index])));
    co_return snapshots;
}

QCoro::Task<DisplaySnapshot> ScreenCaptureService::captureDisplaySnapshot(QScreen* screen) {
    const platform::DesktopContent content = fetchDesktopContent();
    const std::vector<platform::WindowId> own = vantorellExcludedWindows(content);
    if (content.displays.empty() || !screen)
        throw ScreenCaptureError::noDisplayFound();
    const platform::Display* shown = displayShowing(screen, content.displays);
    co_return captureDisplay(screen, shown ? *shown : content.displays.front(), content.displays, own);
}

std::optional<QImage> ScreenCaptureService::cropSnapshot(const DisplaySnapshot& snapshot,
                                                         const QRectF& localSelectionRect) const {
    const QRectF r = localSelectionRect.normalized();
    if (!(r.width() >= kMinimumSelectionPoints) || !(r.height() >= kMinimumSelectionPoints) ||
        !std::isfinite(r.x()) || !std::isfinite(r.y()))
        return std::nullopt;

    const QImage& image = snapshot.image;
    // A screen unplugged since the snapshot keeps the frame it had when the image was taken.
    const QSizeF frame = snapshot.screen ? QSizeF(snapshot.screen->geometry().size())
                                         : QSizeF(image.size()) / snapshot.devicePixelRatio;
    const double sx = image.width() / std::max(frame.width(), 1.0);
    const double sy = image.height() / std::max(frame.height(), 1.0);

    // The selection may reach past the display's edges (a drag onto the next monitor); what is
    // captured is its intersection with the image.
    const double left = std::floor(r.x() * sx);
    const double top = std::floor(r.y() * sy);
    const double right = std::min(left + roundedToInt(r.width() * sx, 1, INT_MAX, 1), double(image.width()));
    const double bottom =
        std::min(top + roundedToInt(r.height() * sy, 1, INT_MAX, 1), double(image.height()));
    const double x = std::max(left, 0.0);
    const double y = std::max(top, 0.0);
    if (!(right > x) || !(bottom > y))
        return std::nullopt;
    return subImage(image, QRect(int(x), int(y), int(right - x), int(bottom - y)));
}

QCoro::Task<std::vector<PickableWindow>> ScreenCaptureService::listPickableWindows() {
    const platform::DesktopContent content = fetchDesktopContent();
    const std::int64_t ownPid = QCoreApplication::applicationPid();
    const std::set<platform::WindowId> qtIds = qtWindowIds();

    std::vector<PickableWindow> pickable;
    for (const platform::WindowInfo& window : content.windows) {
        if (!window.isOnScreen)
            continue;
        if ((window.processId && *window.processId == ownPid) || qtIds.count(window.id))
            continue;
        if (window.layer != platform::window_layer::normal)
            continue;
        const QRectF frame = ScreenCoordinateHelper::pointsFromDevicePixels(window.frame);
        if (frame.width() < kMinimumPickableWidth || frame.height() < kMinimumPickableHeight)
            continue;
        const QString appName = windowAppName(window);
        pickable.push_back(
            PickableWindow{window.id, window, appName, window.title.value_or(QString()), frame});
    }
    co_return pickable;
}

QCoro::Task<QImage> ScreenCaptureService::captureWindow(PickableWindow window) {
    double scale = 0.0;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (QRectF(screen->geometry()).intersects(window.frame)) {
            scale = screen->devicePixelRatio();
            break;
        }
    }
    if (scale <= 0.0) {
        const QScreen* primary = QGuiApplication::primaryScreen();
        scale = primary ? primary->devicePixelRatio() : kFallbackWindowScale;
    }
    const QSize pixels(pixelsFromPoints(window.frame.width(), scale, 2),
                       pixelsFromPoints(window.frame.height(), scale, 2));
    QImage image = passingOnGrabFailures([&] { return server().grabWindow(window.id); });
    // A window far larger than the screens comes back as the part they show: that part is kept at
    // the size it has there, never stretched to the whole window's.
    QRectF desktop;
    for (QScreen* screen : screens)
        desktop |= QRectF(screen->geometry());
    const QRectF shown = window.frame & desktop;
    if (!shown.isEmpty()) {
        const QSize shownPixels(pixelsFromPoints(shown.width(), scale, 2),
                                pixelsFromPoints(shown.height(), scale, 2));
        // Points and pixels may round a pixel apart.
        const bool isShownPart = std::abs(image.width() - shownPixels.width()) <= 1 &&
                                 std::abs(image.height() - shownPixels.height()) <= 1;
        if (shownPixels != pixels && isShownPart)
            co_return resizedTo(std::move(image), shownPixels);
    }
    co_return resizedTo(std::move(image), pixels);
}

void ScreenCaptureService::prepareForCapture() {
    server().prepareForCapture();
}

void ScreenCaptureService::openScreenRecordingSettings() {
    server().openPermissionSettings(platform::PermissionPane::screenRecording);
}

bool ScreenCaptureService::hasScreenRecordingPermission() {
    return server().hasScreenCapturePermission();
}

void ScreenCaptureService::requestScreenRecordingPermission() {
    server().requestScreenCapturePermission();
}

bool ScreenCaptureService::ensureScreenRecordingPermission() {
    if (hasScreenRecordingPermission())
        return true;
    requestScreenRecordingPermission();
    return hasScreenRecordingPermission();
}

} // namespace vantorell
