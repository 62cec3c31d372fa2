#pragma once

#include "VantorellCore/Support/UserFacingError.h"

namespace vantorell {

// Why a stitch of scrolling frames produced no image.
class ScrollingStitchError : public UserFacingError {
public:
    enum class Kind {
        noFrames,
        failedToCreateOutputContext,
        failedToCreateStitchedImage,
    };

    explicit ScrollingStitchError(Kind kind);

    Kind kind() const noexcept { return kind_; }

    static QString messageFor(Kind kind);

private:
    Kind kind_;
};

} // namespace vantorell
