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

// The last line of a private key whose BEGIN armour is on `lines[first]`: its END line, or, when
// none is read, the last line of the column it stands in. A column runs on while each line lies
// below the one before and overlaps the BEGIN line from side to side; reading order moves on to
// another column or block where it does not.
qsizetype privateKeyLastLine(const QList<RecognizedLine>& lines, qsizetype first) {
    const QRectF& header = lines.at(first).box;
    qsizetype last = first;
    for (qsizetype i = first + 1; i < lines.size(); ++i) {
        const QRectF& box = lines.at(i).box;
        const bool below = box.center().y() > lines.at(last).box.center().y();
        const bool overlaps = box.left() < header.right() && box.right() > header.left();
        if (!below || !overlaps)
            break;
        last = i;
        if (SensitiveTextDetector::closesPrivateKey(lines.at(i).text))
            break;
    }
    return last;
}

QList<DetectedSensitiveRegion> sensitiveRegions(const QList<RecognizedLine>& lines, QSize imageSize,
                                                double padding) {
    QList<DetectedSensitiveRegion> regions;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const RecognizedLine& line = lines.at(index);
        qsizetype blockEnd = index;
        for (const SensitiveMatch& match : SensitiveTextDetector::findMatches(line.text)) {
            QRectF box = line.boxOfRange(match.start, match.end).value_or(line.box);
            // One redaction over the whole key, counted once; its lines hold nothing else to find.
            if (blockEnd == index && SensitiveTextDetector::opensPrivateKey(match)) {
                blockEnd = privateKeyLastLine(lines, index);
                for (qsizetype below = index + 1; below <= blockEnd; ++below)
                    box = box.united(lines.at(below).box);
            }
            const ImageRect padded = ImageRect(box.x() - padding, box.y() - padding,
                                               box.width() + 2 * padding, box.height() + 2 * padding)
                                         .clamped(QSizeF(imageSize));
            if (!padded.isEmpty()) {
                regions.append({match.category, match.matchedText, padded});
            }
        }
        index = blockEnd;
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
