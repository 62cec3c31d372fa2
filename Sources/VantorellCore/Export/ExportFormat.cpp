#include "VantorellCore/Export/ExportFormat.h"

namespace vantorell {

QString rawValue(ExportFormat format) {
    switch (format) {
    case ExportFormat::png:
        return QStringLiteral("png");
    case ExportFormat::jpg:
        return QStringLiteral("jpg");
    }
    return {};
}

std::optional<ExportFormat> exportFormatFromRawValue(QStringView text) {
    for (ExportFormat format : {ExportFormat::png, ExportFormat::jpg}) {
        if (text == rawValue(format))
            return format;
    }
    return std::nullopt;
}

QString fileExtension(ExportFormat format) {
    return rawValue(format);
}

QString mimeType(ExportFormat format) {
    return format == ExportFormat::png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

} // namespace vantorell
