#include "Vantorell/Services/Scrolling/ScrollingCaptureError.h"

namespace vantorell {

ScrollingCaptureError::ScrollingCaptureError(Kind kind) : UserFacingError(messageFor(kind)), kind_(kind) {}

QString ScrollingCaptureError::messageFor(Kind kind) {
    switch (kind) {
    case Kind::accessibilityDenied:
        return QStringLiteral("Vantorell needs Linux Accessibility permission to dispatch synthetic scroll "
                              "events.");
    case Kind::cancelled:
        return QStringLiteral("Scrolling capture cancelled.");
    case Kind::noFramesCaptured:
        return QStringLiteral("No scrolling frames were captured.");
    }
    return {};
}

} // namespace vantorell
