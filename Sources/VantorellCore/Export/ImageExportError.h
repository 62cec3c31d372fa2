#pragma once

#include "VantorellCore/Support/UserFacingError.h"

namespace vantorell {

// Failures of ImageExporter. Failures of the file system itself come as SystemError instead.
class ImageExportError : public UserFacingError {
public:
    enum class Kind { failedToCreateDirectory, failedToCreateDestination, failedToFinalizeImage };

    static ImageExportError failedToCreateDirectory(const QString& path);
    static ImageExportError failedToCreateDestination();
    static ImageExportError failedToFinalizeImage();

    Kind kind() const noexcept { return kind_; }
    // The folder of failedToCreateDirectory; empty otherwise.
    const QString& path() const noexcept { return path_; }

private:
    ImageExportError(Kind kind, QString message, QString path = {});

    Kind kind_;
    QString path_;
};

} // namespace vantorell
