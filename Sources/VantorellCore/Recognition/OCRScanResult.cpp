#include "VantorellCore/Recognition/OCRScanResult.h"

#include <QStringList>

namespace vantorell {

bool OCRScanResult::isEmpty() const {
    return barcodes.isEmpty() && textResult.isEmpty();
}

bool OCRScanResult::isBarcodePrimary() const {
    return !barcodes.isEmpty();
}

std::optional<QString> OCRScanResult::primaryClipboardPayload() const {
    if (!barcodes.isEmpty()) {
        QStringList payloads;
        for (const DetectedBarcode& barcode : barcodes) {
            payloads.append(barcode.payload);
        }
        return payloads.join(QLatin1Char('\n'));
    }
    if (textResult.isEmpty()) {
        return std::nullopt;
    }
    return textResult.text;
}

QString OCRScanResult::summaryTitle() const {
    if (barcodes.size() == 1) {
        return QStringLiteral("Copied ") + barcodes.first().friendlyTypeName();
    }
    if (barcodes.size() > 1) {
        return QStringLiteral("Copied %1 QR / Barcodes").arg(barcodes.size());
    }
    const QString count = textResult.lineCount == 1 ? QStringLiteral("1 line")
                                                    : QStringLiteral("%1 lines").arg(textResult.lineCount);
    return QStringLiteral("Copied Text via OCR (") + count + QLatin1Char(')');
}

QString OCRScanResult::summaryPreview() const {
    return primaryClipboardPayload()
        .value_or(QString())
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .trimmed();
}

} // namespace vantorell
