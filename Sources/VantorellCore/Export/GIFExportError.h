#pragma once

#include "VantorellCore/Support/UserFacingError.h"

#include <QString>

namespace vantorell {

class GIFExportError : public UserFacingError {
public:
    enum class Kind { noFrames, failedToCreateDestination, failedToFinalizeGIF };

    explicit GIFExportError(Kind kind);

    Kind kind() const noexcept { return kind_; }

    static QString messageFor(Kind kind);

private:
    Kind kind_;
};

} // namespace vantorell
