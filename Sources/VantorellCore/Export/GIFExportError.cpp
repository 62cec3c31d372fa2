#include "VantorellCore/Export/GIFExportError.h"

namespace vantorell {

GIFExportError::GIFExportError(Kind kind) : UserFacingError(messageFor(kind)), kind_(kind) {}

QString GIFExportError::messageFor(Kind kind) {
    switch (kind) {
    case Kind::noFrames:
        return QStringLiteral("No frames available for GIF export.");
    case Kind::failedToCreateDestination:
        return QStringLiteral("Could not initialize GIF encoder.");
    case Kind::failedToFinalizeGIF:
        return QStringLiteral("Failed to finalize animated GIF data.");
    }
    return {};
}

} // namespace vantorell
