#pragma once

#include <QString>

namespace vantorell {

// Identifiers of the barcode kinds the recogniser names; any other kind carries the barcode
// library's own name for it.
namespace barcode_symbology {
inline constexpr char qr[] = "QR";
inline constexpr char aztec[] = "Aztec";
inline constexpr char pdf417[] = "PDF417";
inline constexpr char dataMatrix[] = "DataMatrix";
inline constexpr char code128[] = "Code128";
// UPC-A is reported as EAN-13, of which it is the subset with a leading zero.
inline constexpr char ean13[] = "EAN13";
inline constexpr char upce[] = "UPCE";
} // namespace barcode_symbology

struct DetectedBarcode {
    // The decoded text, trimmed at both ends, never empty.
    QString payload;
    QString symbology;

    QString friendlyTypeName() const;
    bool operator==(const DetectedBarcode&) const = default;
};

} // namespace vantorell
