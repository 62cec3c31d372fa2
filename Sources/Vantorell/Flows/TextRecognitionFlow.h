#pragma once

#include "VantorellCore/Recognition/OCRScanResult.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>

#include <functional>

namespace vantorell {

class CaptureStage;
class ToastController;

// Text, QR codes and barcodes of a dragged area to the clipboard: the area is chosen over frozen
// snapshots of every display, scanned off the GUI thread, and its payload copied as plain text
// with a summary toast. Nothing reaches the history or the card, and the image is not copied.
//
// Starting again while the selection opens, while the user selects, or while a scan runs does
// nothing: the one already under way goes on.
class TextRecognitionFlow : public QObject {
    Q_OBJECT
public:
    // Reads one image; throws what the recognition throws.
    using Scanner = std::function<QCoro::Task<OCRScanResult>(QImage)>;

    // The pause that lets hidden panels leave the screen before it is read.
    static constexpr int settleMilliseconds = 45;

    struct Parts {
        ToastController& toasts;
    };

    // Without a scanner, OCRService reads the images.
    TextRecognitionFlow(CaptureStage& stage, Parts parts, Scanner scanner = {}, QObject* parent = nullptr);

    // Prepares for the capture and returns at once. While a scan runs it does nothing at all, so
    // the screen stays as it was.
    void startCaptureOCR();
    // Scans `image` and reports; throws nothing.
    QCoro::Task<> runOCROnImage(QImage image);

    bool isScanning() const { return scanning_; }

signals:
    // The scan of a selection has ended, whatever it found; its toast is on screen.
    void scanFinished();

private:
    QCoro::Task<> runSelection();
    void report(const OCRScanResult& result);

    CaptureStage& stage_;
    Parts parts_;
    Scanner scanner_;
    bool scanning_ = false;
};

} // namespace vantorell
