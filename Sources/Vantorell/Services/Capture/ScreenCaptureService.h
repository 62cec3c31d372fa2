#pragma once

#include "Platform/DisplayServer.h"
#include "Vantorell/Services/Capture/DisplaySnapshot.h"
#include "Vantorell/Services/Capture/PickableWindow.h"
#include "Vantorell/Services/Capture/ScreenCaptureError.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSizeF>

#include <optional>
#include <vector>

namespace vantorell {

// Turns the live screen into still images: snapshots of every display or of one, crops of a
// snapshot, the windows the picker offers and the image of one window. Display images never show
// this application's own windows or the pointer. GUI thread only; keeps no state between calls.
class ScreenCaptureService {
public:
    // The process's service, on the shared display server.
    static ScreenCaptureService& shared();

    // A service on `server`; without one it asks the shared display server at every call.
    explicit ScreenCaptureService(platform::DisplayServer* server = nullptr) : server_(server) {}

    // One snapshot per screen that has a display, in Qt's screen order, all taken together.
    // Throws ScreenCaptureError (noDisplayFound, permissionDenied, captureFailed) or SystemError
    // for a failed grab, in which case no snapshot is returned.
    QCoro::Task<std::vector<DisplaySnapshot>> captureAllDisplaySnapshots();

    // The part of `snapshot` under `localSelectionRect` (points, origin at the screen's top left):
    // the selection's intersection with the display, so a selection reaching onto another display
    // gives only what lies on this one. A crop of at least half the image shares the snapshot's
    // pixels, a smaller one has its own. None when the selection is under 2 points on a side or
    // misses the image.
    std::optional<QImage> cropSnapshot(const DisplaySnapshot& snapshot,
                                       const QRectF& localSelectionRect) const;

    // The windows the user may pick, front to back: other applications' ordinary on-screen windows
    // of at least 60 x 40 points. Throws as captureAllDisplaySnapshots() does.
    QCoro::Task<std::vector<PickableWindow>> listPickableWindows();

    // The picked window alone at the scale of the first screen it meets, at least 2 x 2 pixels.
    // Throws SystemError when the window system cannot grab it (a window closed meanwhile).
    QCoro::Task<QImage> captureWindow(PickableWindow window);

    // The snapshot of `screen`'s display (else of the first display).
    QCoro::Task<DisplaySnapshot> captureDisplaySnapshot(QScreen* screen);

    // A capture is on its way: the display server makes its grabs ready.
    void prepareForCapture();

    void openScreenRecordingSettings();
    bool hasScreenRecordingPermission();
    // Asks for screen recording permission where the system has a prompt; does not wait for it.
    void requestScreenRecordingPermission();
    // Whether the permission is granted, asking for it first when it is not.
    bool ensureScreenRecordingPermission();

    // This application's own windows among `content`: those of this process and Qt's own, which
    // every capture leaves out.
    static std::vector<platform::WindowId> vantorellExcludedWindows(const platform::DesktopContent& content);
    // The display among `displays` that shows `screen`, or null.
    static const platform::Display* displayShowing(const QScreen* screen,
                                                   const std::vector<platform::Display>& displays);
    // `display`'s size in points: that of the first of `screens` showing it, else its pixels at
    // `scale`.
    static QSizeF displayPoints(const platform::Display& display,
                                const std::vector<platform::Display>& displays, double scale,
                                const QList<QScreen*>& screens);

private:
    platform::DisplayServer& server() const;
    platform::DesktopContent fetchDesktopContent();
    DisplaySnapshot captureDisplay(QScreen* screen, const platform::Display& display,
                                   const std::vector<platform::Display>& displays,
                                   const std::vector<platform::WindowId>& leftOut);
    // `image`, the grab of `display`, as the snapshot of `screen`.
    static DisplaySnapshot snapshotOf(QScreen* screen, const platform::Display& display,
                                      const std::vector<platform::Display>& displays, QImage image);

    platform::DisplayServer* server_;
};

} // namespace vantorell
