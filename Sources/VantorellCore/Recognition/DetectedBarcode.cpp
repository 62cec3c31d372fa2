#include "VantorellCore/Recognition/DetectedBarcode.h"

#include <utility>

namespace vantorell {

QString DetectedBarcode::friendlyTypeName() const {
    static const std::pair<const char*, const char*> names[] = {
        {barcode_symbology::qr, "QR Code"},
        {barcode_symbology::aztec, "Aztec Code"},
        {barcode_symbology::pdf417, "PDF417 Barcode"},
        {barcode_symbology::dataMatrix, "Data Matrix"},
        {barcode_symbology::code128, "Code 128 Barcode"},
        {barcode_symbology::ean13, "EAN-13 Barcode"},
        {barcode_symbology::upce, "UPC Barcode"},
    };
    for (const auto& [identifier, name] : names) {
        if (symbology == QLatin1String(identifier)) {
            return QString::fromLatin1(name);
        }
    }
    return QStringLiteral("Barcode");
}

} // namespace vantorell
