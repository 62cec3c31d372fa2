#pragma once

#include "VantorellCore/Export/ExportFormat.h"
#include "VantorellCore/Export/ImageExportError.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>

namespace vantorell {

// The one PNG and JPEG writer, and the owner of the capture file-name rule:
// "<prefix>-yyyy-MM-dd-HHmmss.<extension>" in local time, "-1", "-2", ... added when taken.
class ImageExporter {
public:
    // Encodes in memory. The quality matters only for JPEG and is clamped into 0.1...1.0.
    // Throws ImageExportError (failedToCreateDestination, failedToFinalizeImage).
    static QByteArray encode(const QImage& image, ExportFormat format, double jpegQuality);

    // Writes `image` as a new file in `folder` (created with its parents when missing) under the
    // capture file name, never replacing anything. Returns the written file's URL. Throws
    // ImageExportError, or SystemError for the file system's own failures.
    static QUrl save(const QImage& image, const QUrl& folder, ExportFormat format, const QString& prefix,
                     const QDateTime& date);
    // The same for an image already encoded in `format`: `encoded` gives its bytes once the folder
    // is there. Throws what `encoded` throws, too.
    static QUrl saveEncoded(const std::function<QByteArray()>& encoded, const QUrl& folder,
                            ExportFormat format, const QString& prefix, const QDateTime& date);

    static QString defaultFilename(const QString& prefix, ExportFormat format, const QDateTime& date);
    // The name of a new MP4 recording; the folder is not looked at and no suffix is ever added.
    static QString defaultVideoFilename(const QString& prefix, const QDateTime& date);
    // The name a screen recording claims when it starts (see isRecordingFilename).
    static QString recordingFilename(const QDateTime& date);
    // "<prefix>-yyyy-MM-dd-HHmmss" in local time, whatever the user's locale.
    static QString captureStem(const QString& prefix, const QDateTime& date);

    static constexpr double saveQuality = 0.92;
};

} // namespace vantorell
