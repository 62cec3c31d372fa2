#pragma once

#include "VantorellCore/Services/OCRResult.h"
#include "VantorellCore/Services/OCRScanResult.h"
#include "VantorellCore/Services/TextRecognizer.h"

#include <QCoro/QCoroTask>
#include <QImage>

namespace vantorell {

// Text and barcode recognition of still images. Each operation runs as one work item on the
// global thread pool and resumes its caller on the caller's thread; calls may overlap. Failures
// arrive as one RecognitionError, never with partial results.
namespace OCRService {

// Barcodes first, then text with the dictionaries on.
QCoro::Task<OCRScanResult> scanTextAndBarcodes(QImage image, TextRecognitionSettings settings = {});

QCoro::Task<OCRResult> recognizeText(QImage image, TextRecognitionSettings settings = {});

} // namespace OCRService

} // namespace vantorell
