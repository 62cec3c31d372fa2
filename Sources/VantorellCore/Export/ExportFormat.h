#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace vantorell {

// The two still-image formats a capture can be written in.
enum class ExportFormat { png, jpg };

// "png" or "jpg"; also the file extension.
QString rawValue(ExportFormat format);
// Exactly "png" or "jpg" (case matters); anything else gives none.
std::optional<ExportFormat> exportFormatFromRawValue(QStringView text);
QString fileExtension(ExportFormat format);
// The MIME type of the encoded bytes ("image/png", "image/jpeg").
QString mimeType(ExportFormat format);

} // namespace vantorell
