#include "VantorellCore/Recognition/OCRService.h"

#include "VantorellCore/Recognition/BarcodeReader.h"
#include "VantorellCore/Recognition/RecognitionError.h"
#include "VantorellCore/Recognition/SensitiveTextDetector.h"
#include "VantorellCore/Support/PoolThread.h"

#include <QCoro/QCoroFuture>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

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

// Whether `next` continues the column of lines that `previous` ends and `first` heads: it lies
// below `previous`, at most about a line's height further down, and overlaps `first` from side to
// side. Reading order moves on to another column or block where it does not.
bool continuesColumn(const QRectF& first, const QRectF& previous, const QRectF& next) {
    return next.center().y() > previous.center().y() && next.top() < previous.bottom() + previous.height() &&
           next.left() < first.right() && next.right() > first.left();
}

// Whether `below` lies under `above` in the same column, with at most `rows` line heights of
// blank between them: a blank line of armour, or rows the recogniser did not read at all.
bool inColumnBelow(const QRectF& above, const QRectF& below, double rows) {
    return below.center().y() > above.center().y() && below.top() < above.bottom() + rows * above.height() &&
           below.left() < above.right() && below.right() > above.left();
}

// A private key as a screen shows it: lines [first, last] of the recognised lines, and whether its
// BEGIN and END armour lines are among them.
struct KeyBlock {
    qsizetype first = 0;
    qsizetype last = 0;
    bool headerRead = false;
    bool footerRead = false;
};

// Base64 lines of one width are a key's body: at least two of them when no armour line names it.
constexpr qsizetype kMinUnnamedBodyLines = 2;
constexpr qsizetype kMinBodyWidth = 40;
// Lines in a row that the recogniser may read too badly to pass for base64 inside a key's body.
constexpr qsizetype kMaxUnreadableBodyLines = 3;
// An RSA key of 8192 bits, encrypted, has about a hundred lines; nothing further down is its END.
constexpr qsizetype kMaxKeyLines = 128;

bool armourOf(const QString& line) {
    return SensitiveTextDetector::isArmourRemnant(line) && SensitiveTextDetector::keyBodyWidth(line) == 0;
}

bool endsKey(const QString& line) {
    return SensitiveTextDetector::closesPrivateKey(line) ||
           (armourOf(line) && SensitiveTextDetector::closesArmour(line));
}

// The END line of the key whose BEGIN line is lines[header]: the first one further down its column,
// whatever the lines between were read as. None when the column ends or another armour begins first.
std::optional<qsizetype> footerBelow(const QList<RecognizedLine>& lines, qsizetype header) {
    const QRectF& head = lines.at(header).box;
    qsizetype previous = header;
    for (qsizetype i = header + 1; i < lines.size() && i - header <= kMaxKeyLines; ++i) {
        const QRectF& box = lines.at(i).box;
        if (!inColumnBelow(lines.at(previous).box, box, 3) || box.left() >= head.right() ||
            box.right() <= head.left())
            return std::nullopt;
        const QString& text = lines.at(i).text;
        if (endsKey(text))
            return i;
        if (armourOf(text) && text.contains(QLatin1String("BEGIN")))
            return std::nullopt;
        previous = i;
    }
    return std::nullopt;
}

// The key that lines[index] opens, if any: either its BEGIN armour line, or the first of a run of
// base64 lines of a key file's width whose armour was not read. The block runs down over the body
// lines of the column to the END armour, as read or as a remnant.
std::optional<KeyBlock> keyBlockAt(const QList<RecognizedLine>& lines, qsizetype index,
                                   const QList<SensitiveMatch>& matches) {
    KeyBlock block{index, index, false, false};
    block.headerRead = std::any_of(matches.begin(), matches.end(), SensitiveTextDetector::opensPrivateKey);
    if (!block.headerRead) {
        const QString& first = lines.at(index).text;
        if (SensitiveTextDetector::keyBodyWidth(first) < kMinBodyWidth ||
            SensitiveTextDetector::namesPublicThing(first))
            return std::nullopt;
        // A run starts at its first line. The line above, or the one beyond a blank line of armour,
        // holds what was read of its armour, if anything; the armour of a public key, a certificate
        // or a signature names a body that is no secret.
        const qsizetype above = index - 1;
        if (above >= 0 && inColumnBelow(lines.at(above).box, lines.at(index).box, 2.5)) {
            const QString& text = lines.at(above).text;
            const bool adjacent =
                continuesColumn(lines.at(above).box, lines.at(above).box, lines.at(index).box);
            if ((adjacent && SensitiveTextDetector::keyBodyWidth(text) > 0) ||
                SensitiveTextDetector::namesPublicThing(text))
                return std::nullopt;
            if (adjacent && armourOf(text) && !SensitiveTextDetector::closesArmour(text)) {
                block.first = above;
                block.headerRead = true;
            }
        }
    }
    if (block.headerRead) {
        if (const std::optional<qsizetype> footer = footerBelow(lines, block.first)) {
            block.last = *footer;
            block.footerRead = true;
            return block;
        }
    }
    const QRectF head = lines.at(index).box;
    qsizetype fullWidthLines = 0;
    qsizetype width = 0;
    for (qsizetype i = index + (block.first == index && block.headerRead ? 1 : 0); i < lines.size(); ++i) {
        if (i > index && !continuesColumn(head, lines.at(block.last).box, lines.at(i).box))
            break;
        const QString& text = lines.at(i).text;
        if (i > index && SensitiveTextDetector::closesPrivateKey(text)) {
            block.last = i;
            block.footerRead = true;
            break;
        }
        const qsizetype lineWidth = SensitiveTextDetector::keyBodyWidth(text);
        if (lineWidth == 0) {
            // What follows the body: the END line as a remnant, or text of its own.
            if (i > index && armourOf(text)) {
                block.last = i;
                block.footerRead = true;
                break;
            }
            // Lines read too badly to pass for base64 still belong to the key when its body or its
            // END line goes on right below them.
            qsizetype next = i + 1;
            const auto goesOn = [&] {
                return next < lines.size() &&
                       continuesColumn(head, lines.at(next - 1).box, lines.at(next).box);
            };
            while (goesOn() && next - i < kMaxUnreadableBodyLines &&
                   SensitiveTextDetector::keyBodyWidth(lines.at(next).text) == 0 &&
                   !armourOf(lines.at(next).text) &&
                   !SensitiveTextDetector::closesPrivateKey(lines.at(next).text))
                ++next;
            if (goesOn() && (SensitiveTextDetector::closesPrivateKey(lines.at(next).text) ||
                             armourOf(lines.at(next).text) ||
                             SensitiveTextDetector::keyBodyWidth(lines.at(next).text) >= kMinBodyWidth)) {
                block.last = next - 1;
                i = next - 1;
                continue;
            }
            break;
        }
        // Every line of a key's body has the key's width, save the last, which is shorter; a wider
        // line is other text.
        const bool fullWidth =
            lineWidth >= kMinBodyWidth && (width == 0 || std::abs(lineWidth - width) * 10 <= width);
        if (!fullWidth && lineWidth > width)
            break;
        block.last = i;
        if (fullWidth) {
            width = std::max(width, lineWidth);
            ++fullWidthLines;
        }
    }
    // Without armour, only a body of a key file's width is taken for a key: base64 of anything
    // else (a mail's attachment, a file run through the base64 tool) is wrapped otherwise.
    if (!block.headerRead &&
        (fullWidthLines < kMinUnnamedBodyLines || !SensitiveTextDetector::isKeyFileWidth(width)))
        return std::nullopt;
    return block;
}

// The box of `block`, whose first line covers `headerBox`, grown over the place of an armour line
// that was not read at all: one line pitch above or below the body, where no other recognised line
// lies.
QRectF keyBlockBox(const QList<RecognizedLine>& lines, const KeyBlock& block, const QRectF& headerBox) {
    QRectF box = headerBox;
    for (qsizetype i = block.first + 1; i <= block.last; ++i)
        box = box.united(lines.at(i).box);
    const qsizetype count = block.last - block.first + 1;
    const double pitch =
        count > 1 ? (lines.at(block.last).box.center().y() - lines.at(block.first).box.center().y()) /
                        double(count - 1)
                  : lines.at(block.first).box.height() * 1.25;
    const auto freeOfText = [&](const QRectF& slot) {
        return std::none_of(lines.begin(), lines.end(), [&](const RecognizedLine& line) {
            return line.box.intersects(slot) && line.box.intersected(slot).height() > slot.height() / 4;
        });
    };
    if (!block.headerRead) {
        const QRectF above(box.left(), box.top() - pitch, box.width(), pitch);
        if (freeOfText(above))
            box = box.united(above);
    }
    if (!block.footerRead) {
        const QRectF below(box.left(), box.bottom(), box.width(), pitch);
        if (freeOfText(below))
            box = box.united(below);
    }
    return box;
}

QList<DetectedSensitiveRegion> sensitiveRegions(const QList<RecognizedLine>& lines, QSize imageSize,
                                                double padding) {
    QList<DetectedSensitiveRegion> regions;
    const auto add = [&](const SensitiveMatch& match, const QRectF& box) {
        const ImageRect padded = ImageRect(box.x() - padding, box.y() - padding, box.width() + 2 * padding,
                                           box.height() + 2 * padding)
                                     .clamped(QSizeF(imageSize));
        if (!padded.isEmpty()) {
            regions.append({match.category, match.matchedText, padded});
        }
    };
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const RecognizedLine& line = lines.at(index);
        const QList<SensitiveMatch> matches = SensitiveTextDetector::findMatches(line.text);
        // One redaction over the whole key, counted once; its lines hold nothing else to find.
        if (const std::optional<KeyBlock> block = keyBlockAt(lines, index, matches)) {
            const auto header =
                std::find_if(matches.begin(), matches.end(), SensitiveTextDetector::opensPrivateKey);
            SensitiveMatch match = header != matches.end() ? *header
                                                           : SensitiveMatch{SensitiveCategory::apiKey, 0,
                                                                            line.text.size(), line.text};
            const QRectF headerBox = header != matches.end()
                                         ? line.boxOfRange(match.start, match.end).value_or(line.box)
                                         : lines.at(block->first).box;
            add(match, keyBlockBox(lines, *block, headerBox));
            index = block->last;
            continue;
        }
        for (const SensitiveMatch& match : matches)
            add(match, line.boxOfRange(match.start, match.end).value_or(line.box));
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
