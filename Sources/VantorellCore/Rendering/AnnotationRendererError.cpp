#include "VantorellCore/Rendering/AnnotationRendererError.h"

namespace vantorell {

namespace {
QString messageFor(AnnotationRendererError::Kind kind) {
    switch (kind) {
    case AnnotationRendererError::Kind::failedToCreateContext:
        return QStringLiteral("Failed to create bitmap context.");
    case AnnotationRendererError::Kind::failedToCreateOutputImage:
        return QStringLiteral("Failed to produce final rendered image.");
    }
    return {};
}
} // namespace

AnnotationRendererError::AnnotationRendererError(Kind kind)
    : UserFacingError(messageFor(kind)), kind_(kind) {}

} // namespace vantorell
