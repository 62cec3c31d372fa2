#include "VantorellCore/Stitching/ScrollingStitchError.h"

namespace vantorell {

ScrollingStitchError::ScrollingStitchError(Kind kind) : UserFacingError(messageFor(kind)), kind_(kind) {}

QString ScrollingStitchError::messageFor(Kind kind) {
    switch (kind) {
    case Kind::NoFrames:
        return QStringLiteral("No frames were provided to stitch.");
    case Kind::FailedToCreateOutputContext:
        return QStringLiteral("Could not allocate graphics context for stitched screenshot.");
    case Kind::FailedToCreateStitchedImage:
        return QStringLiteral("Failed to finalize stitched image.");
    }
    return {};
}

} // namespace vantorell
