#include "VantorellCore/Recognition/OCRScanResult.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vantorell;

namespace {

DetectedBarcode qr(const char* payload) {
    return {QString::fromUtf8(payload), QStringLiteral("QR")};
}

} // namespace

TEST(OCRScanResultTests, DerivedValues) {
    struct Case {
        const char* name;
        OCRScanResult result;
        bool isEmpty;
        bool isBarcodePrimary;
        std::optional<QString> payload;
        QString title;
        QString preview;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, true, false, std::nullopt, "Copied Text via OCR (0 lines)", ""},
        {"white space only",
         {{QStringLiteral(" \n\t "), 2}, {}},
         true,
         false,
         std::nullopt,
         "Copied Text via OCR (2 lines)",
         ""},
        {"one line keeps its spaces",
         {{QStringLiteral("  Hello  "), 1}, {}},
         false,
         false,
         QStringLiteral("  Hello  "),
         "Copied Text via OCR (1 line)",
         "Hello"},
        {"four lines",
         {{QStringLiteral("a\nb\nc\nd "), 4}, {}},
         false,
         false,
         QStringLiteral("a\nb\nc\nd "),
         "Copied Text via OCR (4 lines)",
         "a b c d"},
        {"one barcode wins over text",
         {{QStringLiteral("Some text"), 1}, {qr("https://example.com")}},
         false,
         true,
         QStringLiteral("https://example.com"),
         "Copied QR Code",
         "https://example.com"},
        {"barcode with blank text",
         {{QStringLiteral("  "), 1}, {qr("x")}},
         false,
         true,
         QStringLiteral("x"),
         "Copied QR Code",
         "x"},
        {"three barcodes",
         {{}, {qr("one"), {QStringLiteral("two"), QStringLiteral("Code39")}, qr("three")}},
         false,
         true,
         QStringLiteral("one\ntwo\nthree"),
         "Copied 3 QR / Barcodes",
         "one two three"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.isEmpty(), c.isEmpty);
        EXPECT_EQ(c.result.isBarcodePrimary(), c.isBarcodePrimary);
        EXPECT_EQ(c.result.primaryClipboardPayload(), c.payload);
        EXPECT_EQ(c.result.summaryTitle(), c.title);
        EXPECT_EQ(c.result.summaryPreview(), c.preview);
    }
}

TEST(OCRScanResultTests, FriendlyNamesOfSymbologies) {
    const std::pair<const char*, const char*> names[] = {
        {"QR", "QR Code"},
        {"Aztec", "Aztec Code"},
        {"PDF417", "PDF417 Barcode"},
        {"DataMatrix", "Data Matrix"},
        {"Code128", "Code 128 Barcode"},
        {"EAN13", "EAN-13 Barcode"},
        {"UPCE", "UPC Barcode"},
        {"Code39", "Barcode"},
        {"qr", "Barcode"},
    };
    for (const auto& [symbology, name] : names) {
        SCOPED_TRACE(symbology);
        EXPECT_EQ((DetectedBarcode{QStringLiteral("1"), QString::fromLatin1(symbology)}.friendlyTypeName()),
                  QString::fromLatin1(name));
    }
}
