#include "Vantorell/Flows/TextRecognitionFlow.h"

#include "Vantorell/Flows/CaptureErrorReporter.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/Services/Output/ClipboardService.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"
#include "Vantorell/UI/Toast/ToastController.h"
#include "VantorellCore/Recognition/OCRService.h"
#include "VantorellCore/Support/Scheduler.h"

#include <QPointer>

namespace vantorell {

namespace {

constexpr double summarySeconds = 3.4;
constexpr double problemSeconds = 2.8;

} // namespace

TextRecognitionFlow::TextRecognitionFlow(Parts parts, Scanner scanner, QObject* parent)
    : QObject(parent), parts_(parts), scanner_(scanner ? std::move(scanner) : Scanner([](QImage image) {
          return OCRService::scanTextAndBarcodes(std::move(image));
      })) {}

void TextRecognitionFlow::startCaptureOCR() {
    if (scanning_)
        return;
    if (prepareForCapture)
        prepareForCapture();
    runSelection();
}

// Holds itself weakly across every wait: the application can go away while the flow sleeps, the
// user drags or the scan runs, and then the flow ends at its next step.
QCoro::Task<> TextRecognitionFlow::runSelection() {
    const QPointer<TextRecognitionFlow> self(this);
    co_await parts_.scheduler.sleepFor(Millis(settleMilliseconds));
    if (!self || self->scanning_)
        co_return;
    std::vector<DisplaySnapshot> snapshots;
    try {
        snapshots = co_await self->parts_.captureService.captureAllDisplaySnapshots();
    } catch (...) {
        if (self)
            self->parts_.errors.handleCaptureError(std::current_exception());
        co_return;
    }
    if (!self || self->scanning_)
        co_return;
    self->parts_.areaSelection.beginSelection(
        AreaSelectionMode::captureOCR, std::move(snapshots), [self](const AreaSelectionOutcome& outcome) {
            if (!self)
                return;
            const auto* area = std::get_if<AreaSelectionOutcome::Area>(&outcome.kind);
            if (!area || !area->snapshot)
                return;
            if (const auto image = self->parts_.captureService.cropSnapshot(*area->snapshot, area->localRect))
                self->runOCROnImage(*image);
        });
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
