#pragma once

#include "VantorellCore/Recognition/DetectedSensitiveRegion.h"
#include "VantorellCore/Recognition/OCRResult.h"
#include "VantorellCore/Recognition/OCRScanResult.h"
#include "VantorellCore/Recognition/TextRecognizer.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>

namespace vantorell {

// Text and barcode recognition of still images. Each operation runs as one work item on the
// global thread pool and resumes its caller on the caller's thread; calls may overlap. Failures
// arrive as one RecognitionError, never with partial results.
namespace OCRService {

// Barcodes first, then text with the dictionaries on.
QCoro::Task<OCRScanResult> scanTextAndBarcodes(QImage image, TextRecognitionSettings settings = {});

// Boxes of the sensitive text in `image`, grown by `padding` pixels on every side and cut at the
// image's edges; grouped by line in reading order. Reads with the dictionaries off, so that
// addresses and keys are not "corrected" into words. A match whose characters have no box takes
// its whole line's box. A private key is one region from its BEGIN line down to its END line: its
// armour as read, or else its run of base64 lines of one width, grown over the places of armour
// lines that were not read at all.
QCoro::Task<QList<DetectedSensitiveRegion>> detectSensitiveRegions(QImage image, double padding,
                                                                   TextRecognitionSettings settings = {});

QCoro::Task<OCRResult> recognizeText(QImage image, TextRecognitionSettings settings = {});

} // namespace OCRService

} // namespace vantorell
