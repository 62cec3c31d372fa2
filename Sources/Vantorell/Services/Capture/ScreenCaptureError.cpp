#include "Vantorell/Services/Capture/ScreenCaptureError.h"

namespace vantorell {

ScreenCaptureError::ScreenCaptureError(Kind kind, const QString& message, const QString& detail)
    : UserFacingError(message), kind_(kind), detail_(detail) {}

ScreenCaptureError ScreenCaptureError::captureFailed(const QString& detail) {
    return ScreenCaptureError(Kind::captureFailed, QStringLiteral("Capture failed: ") + detail, detail);
}

ScreenCaptureError ScreenCaptureError::permissionDenied() {
    return ScreenCaptureError(
        Kind::permissionDenied,
        QStringLiteral("Vantorell needs Linux Screen Recording permission to capture your screen."));
}

ScreenCaptureError ScreenCaptureError::noDisplayFound() {
    return ScreenCaptureError(Kind::noDisplayFound,
                              QStringLiteral("Could not find an active display to capture."));
}

} // namespace vantorell
