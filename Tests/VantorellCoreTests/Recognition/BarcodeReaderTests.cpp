#include "VantorellCore/Recognition/BarcodeReader.h"

#include "RecognitionFixtures.h"

#include <gtest/gtest.h>

using namespace vantorell;
using vantorell::testing::TestPicture;

TEST(BarcodeReaderTests, NamesEachKindItReads) {
    struct Case {
        std::string format;
        QString payload;
        QSize size;
        QString expectedName;
    };
    const Case cases[] = {
        {"QRCode", QStringLiteral("https://example.com/a"), {240, 240}, QStringLiteral("QR Code")},
        {"Aztec", QStringLiteral("Aztec payload"), {240, 240}, QStringLiteral("Aztec Code")},
        {"PDF417", QStringLiteral("PDF payload"), {420, 160}, QStringLiteral("PDF417 Barcode")},
        {"DataMatrix", QStringLiteral("Matrix payload"), {240, 240}, QStringLiteral("Data Matrix")},
        {"Code128", QStringLiteral("CODE-128-42"), {420, 120}, QStringLiteral("Code 128 Barcode")},
        {"EAN13", QStringLiteral("4006381333931"), {420, 120}, QStringLiteral("EAN-13 Barcode")},
        {"UPCA", QStringLiteral("036000291452"), {420, 120}, QStringLiteral("EAN-13 Barcode")},
        {"UPCE", QStringLiteral("01234565"), {420, 120}, QStringLiteral("UPC Barcode")},
        {"Code39", QStringLiteral("CODE39"), {420, 120}, QStringLiteral("Barcode")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TestPicture picture(c.size + QSize(40, 40));
        picture.drawBarcode(c.format, c.payload, QRect(QPoint(20, 20), c.size));
        const QList<DetectedBarcode> found = BarcodeReader::read(picture.image());
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].friendlyTypeName(), c.expectedName);
        EXPECT_TRUE(found[0].payload.endsWith(c.payload.right(6))) << found[0].payload.toStdString();
    }
}

TEST(BarcodeReaderTests, TrimsPayloadsAndDropsBlankAndRepeatedOnes) {
    TestPicture picture(QSize(920, 300));
    picture.drawBarcode("QRCode", QStringLiteral("  padded\n"), QRect(20, 20, 200, 200));
    picture.drawBarcode("QRCode", QStringLiteral("   "), QRect(250, 20, 200, 200));
    picture.drawBarcode("QRCode", QStringLiteral("padded"), QRect(480, 20, 200, 200));
    picture.drawBarcode("QRCode", QStringLiteral("other"), QRect(700, 20, 200, 200));
    QStringList payloads;
    for (const DetectedBarcode& barcode : BarcodeReader::read(picture.image())) {
        payloads.append(barcode.payload);
    }
    payloads.sort();
    EXPECT_EQ(payloads, QStringList({QStringLiteral("other"), QStringLiteral("padded")}));
}

TEST(BarcodeReaderTests, NothingInBlankOrEmptyImages) {
    EXPECT_TRUE(BarcodeReader::read(QImage()).isEmpty());
    EXPECT_TRUE(BarcodeReader::read(TestPicture(QSize(300, 200)).image()).isEmpty());
}

// A bar code turned on its side is read as well as an upright one; screen pixels read directly and
// pixels flattened onto white find the same codes.
TEST(BarcodeReaderTests, SidewaysCodesAndEveryPixelFormatAreRead) {
    TestPicture picture(QSize(500, 300));
    picture.drawBarcode("Code128", QStringLiteral("SIDEWAYS-42"), QRect(20, 20, 420, 120));
    picture.drawBarcode("QRCode", QStringLiteral("upright"), QRect(300, 150, 140, 140));
    const QImage upright = picture.image();
    const QImage sideways = upright.transformed(QTransform().rotate(90));
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32,
                                        QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888}) {
        SCOPED_TRACE(int(format));
        for (const QImage& image : {upright, sideways}) {
            QStringList payloads;
            for (const DetectedBarcode& barcode : BarcodeReader::read(image.convertToFormat(format)))
                payloads.append(barcode.payload);
            payloads.sort();
            EXPECT_EQ(payloads, QStringList({QStringLiteral("SIDEWAYS-42"), QStringLiteral("upright")}));
        }
    }
}
