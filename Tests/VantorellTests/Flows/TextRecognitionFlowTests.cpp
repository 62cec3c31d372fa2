#include "Vantorell/Flows/TextRecognitionFlow.h"

#include "Flows/CaptureStageTestSupport.h"
#include "UI/SelectionOverlayTestSupport.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionOverlayView.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"
#include "VantorellCore/History/CaptureHistoryStore.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"
#include "VantorellCore/Recognition/RecognitionError.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPromise>
#include <QScreen>
#include <QtTest/QTest>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using namespace std::chrono_literals;
using testing::SeenToast;

const QString sentinel = QStringLiteral("what was copied before");

DetectedBarcode qrCode(const QString& payload) {
    return DetectedBarcode{payload, QString::fromLatin1(barcode_symbology::qr)};
}

class TextRecognitionFlowTest : public testing::CaptureStageTest {
protected:
    void SetUp() override {
        CaptureStageTest::SetUp();
        addEveryScreen();
        QGuiApplication::clipboard()->setText(sentinel);
        // One screenshot is in the history and nothing on screen before every recognition.
        presenter.presentCapturedScreenshot(QImage(10, 10, QImage::Format_RGB32), QStringLiteral("Earlier"));
        card.hide();
    }

    // The flow from the command to the end of the scan of a drag over the primary screen.
    void recogniseDraggedArea() {
        flow.startCaptureOCR();
        scheduler.advance(45ms);
        ASSERT_TRUE(areaSelection.isSelecting());
        dragOnPrimary({40, 30}, {240, 130});
    }

    void dragOnPrimary(const QPointF& from, const QPointF& to) {
        AreaSelectionOverlayView* view = areaSelection.viewOn(QGuiApplication::primaryScreen());
        ASSERT_NE(view, nullptr);
        testing::drag(view, from, to);
        // The scan of a fake scanner ends at once; a QCoro task resumes on the event loop.
        QCoreApplication::processEvents();
    }

    QString clipboardText() const { return QGuiApplication::clipboard()->text(); }

    // What the next scan finds, or throws.
    std::function<OCRScanResult()> nextScan;
    std::vector<QImage> scanned;
    TextRecognitionFlow::Scanner scanner = [this](QImage image) -> QCoro::Task<OCRScanResult> {
        scanned.push_back(image);
        co_return nextScan();
    };

    TextRecognitionFlow flow{stage, TextRecognitionFlow::Parts{toasts}, scanner};
};

TEST_F(TextRecognitionFlowTest, EachScanResultEndsInItsClipboardTextAndToast) {
    const auto text = [](const QString& recognised, std::int64_t lines) {
        return [=] { return OCRScanResult{OCRResult{recognised, lines}, {}}; };
    };
    const struct {
        const char* label;
        std::function<OCRScanResult()> scan;
        std::optional<QString> copied; // none: the clipboard keeps what it had
        SeenToast toast;
        double seconds;
    } cases[] = {
        {"one line of text", text(QStringLiteral("Hello, world"), 1), QStringLiteral("Hello, world"),
         SeenToast{QStringLiteral("Copied Text via OCR (1 line)"), QStringLiteral("Hello, world"),
                   QStringLiteral("text.viewfinder"), false, std::nullopt},
         3.4},
        {"three lines keep their breaks on the clipboard and share one line in the toast",
         text(QStringLiteral("First line\nSecond line\nThird line"), 3),
         QStringLiteral("First line\nSecond line\nThird line"),
         SeenToast{QStringLiteral("Copied Text via OCR (3 lines)"),
                   QStringLiteral("First line Second line Third line"), QStringLiteral("text.viewfinder"),
                   false, std::nullopt},
         3.4},
        {"a QR code beside text copies the code alone",
         [] {
             return OCRScanResult{OCRResult{QStringLiteral("Scan me"), 1},
                                  {qrCode(QStringLiteral("https://example.com/a"))}};
         },
         QStringLiteral("https://example.com/a"),
         SeenToast{QStringLiteral("Copied QR Code"), QStringLiteral("https://example.com/a"),
                   QStringLiteral("qrcode.viewfinder"), false, std::nullopt},
         3.4},
        {"two codes, one a line",
         [] {
             return OCRScanResult{OCRResult{},
                                  {qrCode(QStringLiteral("alpha")),
                                   DetectedBarcode{QStringLiteral("4006381333931"),
                                                   QString::fromLatin1(barcode_symbology::ean13)}}};
         },
         QStringLiteral("alpha\n4006381333931"),
         SeenToast{QStringLiteral("Copied 2 QR / Barcodes"), QStringLiteral("alpha 4006381333931"),
                   QStringLiteral("qrcode.viewfinder"), false, std::nullopt},
         3.4},
        {"markup stays characters", text(QStringLiteral("<b>bold</b> &amp;"), 1),
         QStringLiteral("<b>bold</b> &amp;"),
         SeenToast{QStringLiteral("Copied Text via OCR (1 line)"), QStringLiteral("<b>bold</b> &amp;"),
                   QStringLiteral("text.viewfinder"), false, std::nullopt},
         3.4},
        {"blank area", text(QStringLiteral("  \n "), 2), std::nullopt,
         SeenToast{QStringLiteral("No Text or QR/Barcode Detected"),
                   QStringLiteral("Try selecting a sharper region."), QStringLiteral("text.viewfinder"), true,
                   std::nullopt},
         2.8},
        {"the recogniser fails",
         []() -> OCRScanResult { throw RecognitionError::languageDataUnavailable(QStringLiteral("eng")); },
         std::nullopt,
         SeenToast{QStringLiteral("OCR Scan Failed"),
                   CaptureErrorReporter::describe(std::make_exception_ptr(
                       RecognitionError::languageDataUnavailable(QStringLiteral("eng")))),
                   QStringLiteral("exclamationmark.triangle.fill"), true, std::nullopt},
         2.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QGuiApplication::clipboard()->setText(sentinel);
        toasts.hide();
        nextScan = c.scan;
        recogniseDraggedArea();

        ASSERT_FALSE(scanned.empty());
        EXPECT_EQ(scanned.back().size(), QSize(200, 100)) << "the dragged area of the frozen display";
        EXPECT_EQ(clipboardText(), c.copied.value_or(sentinel));
        if (c.copied) {
            EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});
        }
        EXPECT_EQ(testing::shownToast(toasts), c.toast);
        EXPECT_TRUE(testing::staysFor(toasts, scheduler, c.seconds));
        EXPECT_EQ(historyTitles(), QStringList{"Earlier"});
        EXPECT_EQ(card.panel(), nullptr);
        EXPECT_FALSE(flow.isScanning());
    }
}

TEST_F(TextRecognitionFlowTest, TheScanReadsTheFrozenPixelsUnderTheDrag) {
    nextScan = [] { return OCRScanResult{OCRResult{QStringLiteral("x"), 1}, {}}; };
    recogniseDraggedArea();
    ASSERT_EQ(scanned.size(), 1u);
    const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
    EXPECT_EQ(scanned[0].pixel(0, 0), testing::TestDisplayServer::desktopPixel(origin + QPoint(40, 30)));
    EXPECT_EQ(scanned[0].pixel(199, 99), testing::TestDisplayServer::desktopPixel(origin + QPoint(239, 129)));
    EXPECT_EQ(server.regionGrabs.size(), 1u);
}

TEST_F(TextRecognitionFlowTest, EscapeOrAFailedSnapshotEndsWithoutScanning) {
    flow.startCaptureOCR();
    scheduler.advance(44ms);
    EXPECT_TRUE(server.regionGrabs.empty()) << "the screen is read only after the pause";
    scheduler.advance(1ms);
    ASSERT_FALSE(areaSelection.panels().empty());
    QTest::keyClick(areaSelection.panels().front(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(areaSelection.isSelecting());
    EXPECT_TRUE(scanned.empty());
    EXPECT_FALSE(testing::shownToast(toasts));
    EXPECT_EQ(clipboardText(), sentinel);

    server.contentFailure = QStringLiteral("BadAccess (attempt to access private resource denied)");
    flow.startCaptureOCR();
    scheduler.advance(45ms);
    EXPECT_FALSE(areaSelection.isSelecting());
    const auto seen = testing::shownToast(toasts);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->title, QStringLiteral("Capture Failed"));
    EXPECT_TRUE(scanned.empty());
    EXPECT_EQ(clipboardText(), sentinel);
    EXPECT_EQ(historyTitles(), QStringList{"Earlier"});
}

TEST_F(TextRecognitionFlowTest, ASecondStartKeepsTheSelectionAndWaitsForARunningScan) {
    nextScan = [] { return OCRScanResult{OCRResult{QStringLiteral("once"), 1}, {}}; };
    flow.startCaptureOCR();
    scheduler.advance(20ms);
    flow.startCaptureOCR();
    scheduler.advance(25ms);
    const auto firstPanels = areaSelection.panels();
    ASSERT_FALSE(firstPanels.empty());
    flow.startCaptureOCR();
    scheduler.advance(45ms);
    EXPECT_EQ(server.regionGrabs.size(), 1u) << "one snapshot for the one selection";
    EXPECT_EQ(areaSelection.panels(), firstPanels);
    dragOnPrimary({10, 10}, {110, 60});
    EXPECT_EQ(scanned.size(), 1u);

    // A scan that has not ended yet.
    QPromise<void> gate;
    gate.start();
    QFuture<void> opened = gate.future();
    TextRecognitionFlow slow{stage, TextRecognitionFlow::Parts{toasts},
                             [&](QImage) -> QCoro::Task<OCRScanResult> {
                                 co_await opened;
                                 co_return OCRScanResult{OCRResult{QStringLiteral("late"), 1}, {}};
                             }};
    bool finished = false;
    QObject::connect(&slow, &TextRecognitionFlow::scanFinished, [&] { finished = true; });
    int prepared = 0;
    QObject::connect(&stage, &CaptureStage::prepared, [&] { ++prepared; });
    slow.startCaptureOCR();
    EXPECT_EQ(prepared, 1);
    scheduler.advance(45ms);
    dragOnPrimary({10, 10}, {110, 60});
    ASSERT_TRUE(slow.isScanning());
    const std::size_t grabsWhileScanning = server.regionGrabs.size();
    slow.startCaptureOCR();
    EXPECT_EQ(prepared, 1) << "the card and the bar stay as they were while the scan runs";
    scheduler.advance(1s);
    EXPECT_FALSE(areaSelection.isSelecting()) << "no selection while the scan runs";
    EXPECT_EQ(server.regionGrabs.size(), grabsWhileScanning);

    gate.finish();
    for (int spin = 0; spin < 1000 && !finished; ++spin)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(finished);
    EXPECT_EQ(clipboardText(), QStringLiteral("late"));
    slow.startCaptureOCR();
    EXPECT_EQ(prepared, 2);
    scheduler.advance(45ms);
    EXPECT_TRUE(areaSelection.isSelecting()) << "a new start works once the scan has ended";
}

TEST_F(TextRecognitionFlowTest, AFlowThatGoesDuringItsPauseDoesNothing) {
    auto shortLived =
        std::make_unique<TextRecognitionFlow>(stage, TextRecognitionFlow::Parts{toasts}, scanner);
    shortLived->startCaptureOCR();
    shortLived.reset();
    scheduler.advance(1s);
    EXPECT_EQ(server.contentQueries, 0);
    EXPECT_TRUE(server.regionGrabs.empty());
    EXPECT_FALSE(areaSelection.isSelecting());
}

} // namespace
} // namespace vantorell
