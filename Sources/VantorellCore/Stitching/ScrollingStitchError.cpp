#include "VantorellCore/Stitching/ScrollingStitchError.h"

namespace vantorell {

ScrollingStitchError::ScrollingStitchError(Kind kind) : UserFacingError(messageFor(kind)), kind_(kind) {}

QString ScrollingStitchError::messageFor(Kind kind) {
    switch (kind) {
    case Kind::noFrames:
        return QStringLiteral("No frames were provided to stitch.");
    case Kind::failedToCreateOutputContext:
        return QStringLiteral("Could not allocate graphics context for stitched screenshot.");
    case Kind::failedToCreateStitchedImage:
        return QStringLiteral("Failed to finalize stitched image.");
    }
    return {};
}

} // namespace vantorell
