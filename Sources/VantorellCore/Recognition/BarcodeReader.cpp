#include "VantorellCore/Recognition/BarcodeReader.h"

#include "VantorellCore/Recognition/RecognitionModule.h"
#include "VantorellCore/Recognition/TextRecognizer.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace vantorell {

QString BarcodeReader::symbologyForFormatName(const QString& formatName) {
    static const std::pair<const char*, const char*> identifiers[] = {
        {"QRCode", barcode_symbology::qr},       {"Aztec", barcode_symbology::aztec},
        {"PDF417", barcode_symbology::pdf417},   {"DataMatrix", barcode_symbology::dataMatrix},
        {"Code128", barcode_symbology::code128}, {"EAN-13", barcode_symbology::ean13},
        {"UPC-A", barcode_symbology::ean13},     {"UPC-E", barcode_symbology::upce},
    };
    for (const auto& [name, identifier] : identifiers) {
        if (formatName == QLatin1String(name)) {
            return QString::fromLatin1(identifier);
        }
    }
    return formatName;
}

QList<DetectedBarcode> BarcodeReader::read(const QImage& image) {
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        return {};
    }
    // Opaque 32-bit pixels go to the decoder as they are; anything else is flattened onto white
    // first, as text recognition sees it.
    const bool direct = Q_BYTE_ORDER == Q_LITTLE_ENDIAN && image.format() == QImage::Format_RGB32;
    const QImage pixels = direct ? image : TextRecognizer::grayscaleForRecognition(image);
    // One thorough pass (every rotation, harder binarising). A quick pass first would save a third
    // of it where a code is shown, but most pictures scanned hold no code, and for them it only
    // added its own cost to the thorough pass's.
    const std::vector<std::pair<QString, QString>> results =
        RecognitionModule::shared().readBarcodes(pixels, direct);
    QList<DetectedBarcode> barcodes;
    QSet<QString> seen;
    for (const auto& [text, formatName] : results) {
        const QString payload = text.trimmed();
        if (payload.isEmpty() || seen.contains(payload)) {
            continue;
        }
        seen.insert(payload);
        barcodes.append({payload, symbologyForFormatName(formatName)});
    }
    return barcodes;
}

} // namespace vantorell
