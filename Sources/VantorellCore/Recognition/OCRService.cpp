#include "VantorellCore/Recognition/OCRService.h"

#include "VantorellCore/Recognition/BarcodeReader.h"
#include "VantorellCore/Recognition/RecognitionError.h"
#include "VantorellCore/Recognition/SensitiveTextDetector.h"
#include "VantorellCore/Support/PoolThread.h"

#include <QCoro/QCoroFuture>
#include <QStringList>

#include <exception>

namespace vantorell {

namespace {

// Runs `work` on the pool; whatever else it throws reaches the caller as a failed recognition.
template <typename Work> QCoro::Task<std::invoke_result_t<Work&>> onPool(Work work) {
    return PoolThread::task([work = std::move(work)] {
        try {
            return work();
        } catch (const RecognitionError&) {
            throw;
        } catch (const std::exception&) {
            throw RecognitionError::recognitionFailed();
        }
    });
}

OCRResult joined(const QList<RecognizedLine>& lines) {
    QStringList texts;
    texts.reserve(lines.size());
    for (const RecognizedLine& line : lines) {
        texts.append(line.text);
    }
    return {texts.join(QLatin1Char('\n')), std::int64_t(texts.size())};
}

QList<DetectedSensitiveRegion> sensitiveRegions(const QList<RecognizedLine>& lines, QSize imageSize,
                                                double padding) {
    QList<DetectedSensitiveRegion> regions;
    for (const RecognizedLine& line : lines) {
        for (const SensitiveMatch& match : SensitiveTextDetector::findMatches(line.text)) {
            const QRectF box = line.boxOfRange(match.start, match.end).value_or(line.box);
            const ImageRect padded = ImageRect(box.x() - padding, box.y() - padding,
                                               box.width() + 2 * padding, box.height() + 2 * padding)
                                         .clamped(QSizeF(imageSize));
            if (!padded.isEmpty()) {
                regions.append({match.category, match.matchedText, padded});
            }
        }
    }
    return regions;
}

} // namespace

QCoro::Task<OCRScanResult> OCRService::scanTextAndBarcodes(QImage image, TextRecognitionSettings settings) {
    // The work is started outside the co_await expression: temporaries there are not safe with
    // every compiler's coroutine support.
    auto future = onPool([image = std::move(image), settings = std::move(settings)] {
        OCRScanResult result;
        const QImage gray = TextRecognizer::grayscaleForRecognition(image);
        result.barcodes = BarcodeReader::read(gray);
        result.textResult = joined(TextRecognizer::recognize(gray, settings, true));
        return result;
    });
    co_return co_await std::move(future);
}

QCoro::Task<QList<DetectedSensitiveRegion>>
OCRService::detectSensitiveRegions(QImage image, double padding, TextRecognitionSettings settings) {
    auto future = onPool([image = std::move(image), padding, settings = std::move(settings)] {
        if (image.width() < 1 || image.height() < 1) {
            return QList<DetectedSensitiveRegion>();
        }
        return sensitiveRegions(TextRecognizer::recognize(image, settings, false), image.size(), padding);
    });
    co_return co_await std::move(future);
}

QCoro::Task<OCRResult> OCRService::recognizeText(QImage image, TextRecognitionSettings settings) {
    auto future = onPool([image = std::move(image), settings = std::move(settings)] {
        return joined(TextRecognizer::recognize(image, settings, true));
    });
    co_return co_await std::move(future);
}

} // namespace vantorell
