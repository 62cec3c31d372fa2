#include "Vantorell/Services/Recording/ScreenRecorderError.h"

namespace vantorell {

ScreenRecorderError::ScreenRecorderError(Kind kind, const QString& detail)
    : UserFacingError(messageFor(kind, detail)), kind_(kind), detail_(detail) {}

QString ScreenRecorderError::messageFor(Kind kind, const QString& detail) {
    switch (kind) {
    case Kind::writerSetupFailed:
        return QStringLiteral("Could not initialize recorder: ") + detail;
    case Kind::alreadyRecording:
        return QStringLiteral("A screen recording is already in progress.");
    case Kind::notRecording:
        return QStringLiteral("No screen recording is currently active.");
    case Kind::noFramesCaptured:
        return QStringLiteral("No video frames were captured.");
    }
    return {};
}

} // namespace vantorell
