#include "VantorellCore/Recognition/OCRService.h"

#include "RecognitionFixtures.h"
#include "TextAccuracy.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace vantorell;
using vantorell::testing::characterAccuracy;
using vantorell::testing::outcomeOf;
using vantorell::testing::TestPicture;
using vantorell::testing::valueOf;

namespace {

const QStringList kParagraph{
    QStringLiteral("Meeting notes for the quarterly review"),
    QStringLiteral("Please send the final report by Friday"),
    QStringLiteral("The build finished without any errors"),
    QStringLiteral("Remember to update the project timeline"),
};

} // namespace

TEST(OCRServiceTests, TextOnlyGivesTheLinesUntrimmed) {
    TestPicture picture(QSize(520, 140));
    picture.drawText(kParagraph, QPointF(12, 26), 16);
    const OCRScanResult result = valueOf(OCRService::scanTextAndBarcodes(picture.image()));
    EXPECT_FALSE(result.isBarcodePrimary());
    EXPECT_EQ(result.textResult.lineCount, 4);
    EXPECT_EQ(result.summaryTitle(), QStringLiteral("Copied Text via OCR (4 lines)"));
    EXPECT_EQ(result.primaryClipboardPayload(), result.textResult.text);
    EXPECT_EQ(result.textResult.text.count(QLatin1Char('\n')), 3);
    EXPECT_GE(characterAccuracy(kParagraph.join(QLatin1Char('\n')), result.textResult.text), 0.97)
        << result.textResult.text.toStdString();
}

// Blank lines between paragraphs are no lines of text: none reaches the payload or the count.
TEST(OCRServiceTests, BlankLinesBetweenParagraphsAreDropped) {
    TestPicture picture(QSize(520, 260));
    picture.drawText({kParagraph[0], kParagraph[1], QString(), QStringLiteral("   "), kParagraph[2],
                      QString(), QString(), kParagraph[3]},
                     QPointF(12, 26), 16);
    const OCRScanResult result = valueOf(OCRService::scanTextAndBarcodes(picture.image()));
    EXPECT_EQ(result.textResult.lineCount, 4) << result.textResult.text.toStdString();
    EXPECT_EQ(result.summaryTitle(), QStringLiteral("Copied Text via OCR (4 lines)"));
    const QStringList lines = result.textResult.text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << result.textResult.text.toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.trimmed().isEmpty()) << result.textResult.text.toStdString();
    EXPECT_GE(characterAccuracy(kParagraph.join(QLatin1Char('\n')), result.textResult.text), 0.97)
        << result.textResult.text.toStdString();
}

TEST(OCRServiceTests, QrCodeBesideTextIsThePayloadAlone) {
    TestPicture picture(QSize(760, 260));
    picture.drawText(kParagraph.mid(0, 2), QPointF(12, 40), 16);
    picture.drawBarcode("QRCode", QStringLiteral("https://example.com/ticket/42"), QRect(500, 20, 220, 220));
    const OCRScanResult result = valueOf(OCRService::scanTextAndBarcodes(picture.image()));
    EXPECT_TRUE(result.isBarcodePrimary());
    EXPECT_EQ(result.primaryClipboardPayload(), QStringLiteral("https://example.com/ticket/42"));
    EXPECT_EQ(result.summaryTitle(), QStringLiteral("Copied QR Code"));
    EXPECT_EQ(result.summaryPreview(), QStringLiteral("https://example.com/ticket/42"));
    EXPECT_FALSE(result.textResult.isEmpty());
}

TEST(OCRServiceTests, RepeatedCodesCountOnceAndDifferentOnesAllCount) {
    TestPicture twins(QSize(560, 280));
    twins.drawBarcode("QRCode", QStringLiteral("same code"), QRect(20, 20, 240, 240));
    twins.drawBarcode("QRCode", QStringLiteral("same code"), QRect(300, 20, 240, 240));
    const OCRScanResult one = valueOf(OCRService::scanTextAndBarcodes(twins.image()));
    ASSERT_EQ(one.barcodes.size(), 1);
    EXPECT_EQ(one.summaryTitle(), QStringLiteral("Copied QR Code"));

    TestPicture three(QSize(840, 280));
    three.drawBarcode("QRCode", QStringLiteral("first"), QRect(20, 20, 240, 240));
    three.drawBarcode("QRCode", QStringLiteral("second"), QRect(300, 20, 240, 240));
    three.drawBarcode("QRCode", QStringLiteral("third"), QRect(580, 20, 240, 240));
    const OCRScanResult many = valueOf(OCRService::scanTextAndBarcodes(three.image()));
    ASSERT_EQ(many.barcodes.size(), 3);
    EXPECT_EQ(many.summaryTitle(), QStringLiteral("Copied 3 QR / Barcodes"));
    QStringList payloads;
    for (const DetectedBarcode& barcode : many.barcodes) {
        payloads.append(barcode.payload);
    }
    EXPECT_EQ(many.primaryClipboardPayload(), payloads.join(QLatin1Char('\n')));
    EXPECT_EQ(many.summaryPreview(), payloads.join(QLatin1Char(' ')));
    payloads.sort();
    EXPECT_EQ(payloads,
              QStringList({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
}

TEST(OCRServiceTests, BlankImageIsEmpty) {
    for (const QImage& image : {TestPicture(QSize(400, 300)).image(), QImage()}) {
        const OCRScanResult result = valueOf(OCRService::scanTextAndBarcodes(image));
        EXPECT_TRUE(result.isEmpty());
        EXPECT_EQ(result.primaryClipboardPayload(), std::nullopt);
        EXPECT_EQ(result.summaryPreview(), QString());
        EXPECT_EQ(result.summaryTitle(), QStringLiteral("Copied Text via OCR (0 lines)"));
    }
}

TEST(OCRServiceTests, MissingLanguageDataIsOneClearError) {
    QTemporaryDir emptyDataFolder;
    ASSERT_TRUE(emptyDataFolder.isValid());
    TestPicture picture(QSize(520, 140));
    picture.drawText(kParagraph, QPointF(12, 26), 16);
    const TextRecognitionSettings settings{emptyDataFolder.path(), QStringLiteral("eng")};

    auto scan = outcomeOf(OCRService::scanTextAndBarcodes(picture.image(), settings));
    auto* error = std::get_if<RecognitionError>(&scan);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), RecognitionError::Kind::languageDataUnavailable);
    EXPECT_EQ(error->message(),
              QStringLiteral("Text recognition data for the language \"eng\" could not be loaded. "
                             "Install the tesseract-ocr-eng package."));

    auto text = outcomeOf(OCRService::recognizeText(picture.image(), settings));
    EXPECT_TRUE(std::holds_alternative<RecognitionError>(text));
    auto regions = outcomeOf(OCRService::detectSensitiveRegions(picture.image(), 4, settings));
    EXPECT_TRUE(std::holds_alternative<RecognitionError>(regions));

    // The failure leaves nothing behind: the default data still works on the same threads.
    EXPECT_EQ(valueOf(OCRService::recognizeText(picture.image())).lineCount, 4);
}

TEST(OCRServiceTests, OverlappingCallsEachGetTheirOwnAnswer) {
    TestPicture text(QSize(520, 140));
    text.drawText(kParagraph, QPointF(12, 26), 16);
    TestPicture code(QSize(280, 280));
    code.drawBarcode("QRCode", QStringLiteral("parallel"), QRect(20, 20, 240, 240));

    std::vector<OCRScanResult> results(6);
    int finished = 0;
    QEventLoop loop;
    auto run = [](QImage image, OCRScanResult& slot, int& done, QEventLoop& waiting) -> QCoro::Task<> {
        slot = co_await OCRService::scanTextAndBarcodes(std::move(image));
        if (++done == 6) {
            waiting.quit();
        }
    };
    for (size_t i = 0; i < results.size(); ++i) {
        run(i % 2 == 0 ? text.image() : code.image(), results[i], finished, loop);
    }
    loop.exec();
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        if (i % 2 == 0) {
            EXPECT_EQ(results[i].textResult.lineCount, 4);
            EXPECT_FALSE(results[i].isBarcodePrimary());
        } else {
            EXPECT_EQ(results[i].primaryClipboardPayload(), QStringLiteral("parallel"));
        }
    }
}
