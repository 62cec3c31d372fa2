#include "VantorellCore/Export/ImageExportError.h"

namespace vantorell {

ImageExportError::ImageExportError(Kind kind, QString message, QString path)
    : UserFacingError(std::move(message)), kind_(kind), path_(std::move(path)) {}

ImageExportError ImageExportError::failedToCreateDirectory(const QString& path) {
    return ImageExportError(Kind::failedToCreateDirectory,
                            QStringLiteral("Could not create save folder at ") + path + QStringLiteral("."),
                            path);
}

ImageExportError ImageExportError::failedToCreateDestination() {
    return ImageExportError(Kind::failedToCreateDestination,
                            QStringLiteral("Could not initialize image encoder."));
}

ImageExportError ImageExportError::failedToFinalizeImage() {
    return ImageExportError(Kind::failedToFinalizeImage, QStringLiteral("Failed to encode image bytes."));
}

} // namespace vantorell
