#pragma once

#include "VantorellCore/Support/UserFacingError.h"

namespace vantorell {

// Failures of scrolling capture. The shell stays silent for cancelled and offers the settings for
// accessibilityDenied.
class ScrollingCaptureError : public UserFacingError {
public:
    enum class Kind { accessibilityDenied, cancelled, noFramesCaptured };

    explicit ScrollingCaptureError(Kind kind);

    Kind kind() const noexcept { return kind_; }
    bool operator==(const ScrollingCaptureError& other) const noexcept { return kind_ == other.kind_; }

    static QString messageFor(Kind kind);

private:
    Kind kind_;
};

} // namespace vantorell
