#include "Vantorell/Flows/TextRecognitionFlow.h"

#include "Vantorell/Flows/CaptureErrorReporter.h"
#include "Vantorell/Flows/CaptureStage.h"
#include "Vantorell/Services/Output/ClipboardService.h"
#include "Vantorell/UI/Toast/ToastController.h"
#include "VantorellCore/Recognition/OCRService.h"

#include <QPointer>

namespace vantorell {

namespace {

constexpr double summarySeconds = 3.4;
constexpr double problemSeconds = 2.8;

} // namespace

TextRecognitionFlow::TextRecognitionFlow(CaptureStage& stage, Parts parts, Scanner scanner, QObject* parent)
    : QObject(parent), stage_(stage), parts_(parts),
      scanner_(scanner ? std::move(scanner) : Scanner([](QImage image) {
          return OCRService::scanTextAndBarcodes(std::move(image));
      })) {}

void TextRecognitionFlow::startCaptureOCR() {
    if (!scanning_)
        runSelection();
}

// Holds itself weakly across every wait: the application can go away while the flow sleeps, the
// user drags or the scan runs, and then the flow ends at its next step.
QCoro::Task<> TextRecognitionFlow::runSelection() {
    const QPointer<TextRecognitionFlow> self(this);
    QCoro::Task<std::optional<QImage>> selecting =
        stage_.selectFrozenArea(AreaSelectionMode::captureOCR, Millis(settleMilliseconds),
                                [self] { return self && !self->scanning_; });
    const std::optional<QImage> image = co_await std::move(selecting);
    if (self && image)
        self->runOCROnImage(*image);
}

QCoro::Task<> TextRecognitionFlow::runOCROnImage(QImage image) {
    const QPointer<TextRecognitionFlow> self(this);
    scanning_ = true;
    OCRScanResult result;
    std::exception_ptr failure;
    try {
        // Started outside the co_await expression, whose temporaries not every compiler keeps
        // alive across the suspension.
        auto scan = scanner_(std::move(image));
        result = co_await std::move(scan);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    scanning_ = false;
    if (failure)
        parts_.toasts.show(QStringLiteral("OCR Scan Failed"), CaptureErrorReporter::describe(failure),
                           QStringLiteral("exclamationmark.triangle.fill"), true, problemSeconds);
    else
        report(result);
    emit scanFinished();
}

void TextRecognitionFlow::report(const OCRScanResult& result) {
    const std::optional<QString> payload = result.primaryClipboardPayload();
    if (result.isEmpty() || !payload) {
        parts_.toasts.show(QStringLiteral("No Text or QR/Barcode Detected"),
                           QStringLiteral("Try selecting a sharper region."),
                           QStringLiteral("text.viewfinder"), true, problemSeconds);
        return;
    }
    // Plain text alone: a pasted payload must never arrive as markup.
    ClipboardService::copyText(*payload);
    parts_.toasts.show(result.summaryTitle(), result.summaryPreview(),
                       result.isBarcodePrimary() ? QStringLiteral("qrcode.viewfinder")
                                                 : QStringLiteral("text.viewfinder"),
                       false, summarySeconds);
}

} // namespace vantorell
