#pragma once

#include "VantorellCore/Support/UserFacingError.h"

namespace vantorell {

// Failures of still capture. The shell tells permissionDenied apart to offer the settings.
class ScreenCaptureError : public UserFacingError {
public:
    enum class Kind { captureFailed, permissionDenied, noDisplayFound };

    // The window system could not list displays and windows; `detail` is its own description.
    static ScreenCaptureError captureFailed(const QString& detail);
    static ScreenCaptureError permissionDenied();
    static ScreenCaptureError noDisplayFound();

    Kind kind() const noexcept { return kind_; }
    // The text carried by captureFailed; empty for the other kinds.
    const QString& detail() const noexcept { return detail_; }

private:
    ScreenCaptureError(Kind kind, const QString& message, const QString& detail = {});

    Kind kind_;
    QString detail_;
};

} // namespace vantorell
