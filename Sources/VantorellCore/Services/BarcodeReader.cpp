#include "VantorellCore/Services/BarcodeReader.h"

#include "VantorellCore/Services/TextRecognizer.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QSet>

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
    const QImage gray = TextRecognizer::grayscaleForRecognition(image);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    const auto hints =
        ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::Any).setTryHarder(true).setTryRotate(true);
    QList<DetectedBarcode> barcodes;
    QSet<QString> seen;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid() || result.contentType() == ZXing::ContentType::Binary) {
            continue;
        }
        const QString payload = QString::fromStdString(result.text()).trimmed();
        if (payload.isEmpty() || seen.contains(payload)) {
            continue;
        }
        seen.insert(payload);
        barcodes.append(
            {payload, symbologyForFormatName(QString::fromLatin1(ZXing::ToString(result.format())))});
    }
    return barcodes;
}

} // namespace vantorell
