#pragma once

#include "VantorellCore/Recognition/DetectedBarcode.h"
#include "VantorellCore/Recognition/OCRResult.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantorell {

// Text and barcodes found in one image, with what the recognition flow copies and shows.
struct OCRScanResult {
    OCRResult textResult;
    // In the order the reader found them; no two share a payload.
    QList<DetectedBarcode> barcodes;

    bool isEmpty() const;
    bool isBarcodePrimary() const;
    // The barcodes' payloads one per line; without barcodes the recognised text untrimmed.
    std::optional<QString> primaryClipboardPayload() const;
    QString summaryTitle() const;
    // The payload on one line.
    QString summaryPreview() const;

    bool operator==(const OCRScanResult&) const = default;
};

} // namespace vantorell
