#pragma once

#include "VantorellCore/Recognition/DetectedBarcode.h"

#include <QImage>
#include <QList>

namespace vantorell {

// ZXing behind one call: every barcode of any supported kind, rotated or not.
namespace BarcodeReader {

// Barcodes in the order the library finds them. Payloads are trimmed; a code without readable
// text is left out, and of several codes with the same payload only the first is kept.
QList<DetectedBarcode> read(const QImage& image);

// The identifier reported for a ZXing format name ("QRCode", "UPCA", "Code39", ...).
QString symbologyForFormatName(const QString& formatName);

} // namespace BarcodeReader

} // namespace vantorell
