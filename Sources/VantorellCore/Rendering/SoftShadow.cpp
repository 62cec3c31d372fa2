#include "VantorellCore/Rendering/SoftShadow.h"

#include "VantorellCore/Rendering/ImageFilters.h"
#include "VantorellCore/Rendering/ScratchImage.h"

#include <QImage>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorell {

namespace {

// A premultiplied pixel times an 8-bit alpha, each channel rounded as the paint engine rounds it,
// so that a coverage composited here blends exactly as the engine blends the same coverage.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

#if defined(__SSE2__)
// byteMul on sixteen-bit lanes, one channel each.
inline __m128i byteMulLanes(__m128i x, __m128i a) {
    const __m128i product = _mm_mullo_epi16(x, a);
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), _mm_set1_epi16(0x80)), 8);
}
#endif

// The pixels under a painter that draws straight onto a premultiplied image of its own, moved by
// whole pixels and nothing else: no clip but one rectangle, no opacity, plain source-over. There a
// coverage is composited in place instead of through an image the engine would draw.
struct DirectLayer {
    QImage* image;
    QPoint origin; // where the painter's (0, 0) falls in the image
    QRect clip;    // the pixels of the image the painter may change
};

std::optional<DirectLayer> directLayer(QPainter& painter) {
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
        return std::nullopt;
    const QTransform transform = painter.deviceTransform();
    const double dx = transform.dx();
    const double dy = transform.dy();
    if (transform.type() > QTransform::TxTranslate || dx != std::floor(dx) || dy != std::floor(dy) ||
        std::abs(dx) > 1e6 || std::abs(dy) > 1e6)
        return std::nullopt;
    const QPoint origin{int(dx), int(dy)};
    QRect clip = image->rect();
    if (painter.hasClipping()) {
        const QRegion region = painter.clipRegion().translated(origin);
        if (region.rectCount() > 1)
            return std::nullopt;
        clip &= region.boundingRect();
    }
    return DirectLayer{image, origin, clip};
}

// Source-over of the premultiplied `color` through the coverage in `mask`, whose top left lies at
// `at` in the layer; what falls outside `clip` (within the layer) is dropped.
void composite(QImage& layer, const QImage& mask, const QPoint& at, QRgb color, const QRect& clip) {
    const QRect area = QRect(at, mask.size()).intersected(clip);
    if (area.isEmpty() || color == 0)
        return;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i colorChannels = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), zero);
    // Two pixels of the layer, each under its own coverage (in every channel of its lanes).
    auto blendTwo = [&](__m128i pixels, __m128i coverage) {
        const __m128i source = byteMulLanes(colorChannels, coverage);
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, 0xff), 0xff);
        return _mm_add_epi16(source, byteMulLanes(pixels, _mm_sub_epi16(_mm_set1_epi16(255), alpha)));
    };
#endif
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* coverage = mask.constScanLine(y - at.y()) + (area.left() - at.x());
        auto* row = reinterpret_cast<quint32*>(layer.scanLine(y)) + area.left();
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= area.width(); x += 4) {
            std::uint32_t four;
            std::memcpy(&four, coverage + x, 4);
            if (four == 0)
                continue;
            // Each coverage byte spread over the four channels of its pixel.
            __m128i spread = _mm_cvtsi32_si128(static_cast<int>(four));
            spread = _mm_unpacklo_epi8(spread, spread);
            spread = _mm_unpacklo_epi16(spread, spread);
            auto* lanes = reinterpret_cast<__m128i*>(row + x);
            const __m128i pixels = _mm_loadu_si128(lanes);
            const __m128i low = blendTwo(_mm_unpacklo_epi8(pixels, zero), _mm_unpacklo_epi8(spread, zero));
            const __m128i high = blendTwo(_mm_unpackhi_epi8(pixels, zero), _mm_unpackhi_epi8(spread, zero));
            _mm_storeu_si128(lanes, _mm_packus_epi16(low, high));
        }
#endif
        for (; x < area.width(); ++x) {
            const quint32 c = coverage[x];
            if (c == 0)
                continue;
            const quint32 source = c == 255 ? color : byteMul(color, c);
            row[x] = source + byteMul(row[x], 255 - qAlpha(source));
        }
    }
}

// The shadow of the coverage in `mask`, blurred with `sigma`, composited in `color` with its top
// left at `at` in the layer: band by band of rows, each blurred only across the columns where it,
// or a row within the blur's reach, holds any coverage. A long slanting stroke leaves most of its
// bounding box empty, and the bands pass over that. Every pixel comes out as blurring the whole
// mask makes it: a blurred pixel depends on the pixels within the blur's reach only, and the
// edges of a band lie on empty columns or on the mask's own edges.
void compositeBlurred(const DirectLayer& layer, const QImage& mask, double sigma, const QPoint& at,
                      QRgb color, std::vector<uchar>& store) {
    const int width = mask.width();
    const int height = mask.height();
    const int margin = ImageFilters::gaussianBlurReach(sigma) + 1;
    // Each row's first and last covered column; an empty row has none (first past last).
    std::vector<int> firsts(static_cast<size_t>(height), width);
    std::vector<int> lasts(static_cast<size_t>(height), -1);
    for (int y = 0; y < height; ++y) {
        const uchar* row = mask.constScanLine(y);
        int first = 0;
        while (first < width && row[first] == 0)
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        while (row[last] == 0)
            --last;
        firsts[size_t(y)] = first;
        lasts[size_t(y)] = last;
    }
    constexpr int bandRows = 64;
    for (int top = 0; top < height; top += bandRows) {
        const int bottom = std::min(height, top + bandRows);
        const int from = std::max(0, top - margin);
        const int to = std::min(height, bottom + margin);
        int left = width;
        int right = -1;
        for (int y = from; y < to; ++y) {
            left = std::min(left, firsts[size_t(y)]);
            right = std::max(right, lasts[size_t(y)]);
        }
        if (right < left)
            continue;
        left = std::max(0, left - margin);
        right = std::min(width - 1, right + margin);
        QImage band = ScratchImage::view(store, QSize(right - left + 1, to - from), QImage::Format_Alpha8);
        if (band.isNull())
            return;
        for (int y = from; y < to; ++y)
            std::memcpy(band.scanLine(y - from), mask.constScanLine(y) + left, size_t(band.width()));
        ImageFilters::gaussianBlur(band, sigma);
        const QImage rows(band.constScanLine(top - from), band.width(), bottom - top, band.bytesPerLine(),
                          QImage::Format_Alpha8);
        composite(*layer.image, rows, at + QPoint(left, top), color, layer.clip);
    }
}

// The premultiplied `color` through the coverage in `mask`, as an image of its own.
QImage tinted(const QImage& mask, QRgb color, std::vector<uchar>& store) {
    QImage out = ScratchImage::view(store, mask.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* coverage = mask.constScanLine(y);
        auto* row = reinterpret_cast<quint32*>(out.scanLine(y));
        for (int x = 0; x < mask.width(); ++x)
            row[x] = byteMul(color, coverage[x]);
    }
    return out;
}

// Source-over of `count` premultiplied pixels from `source` onto `row`; a `solid` source repeats
// its first pixel.
void blendSpan(quint32* row, const quint32* source, int count, bool solid) {
    int x = 0;
#if defined(__SSE2__)
    if (solid) {
        if (source[0] == 0)
            return;
        // Four pixels at a time.
        const __m128i zero = _mm_setzero_si128();
        const __m128i color = _mm_set1_epi32(static_cast<int>(source[0]));
        const __m128i inverse = _mm_set1_epi16(static_cast<short>(255 - qAlpha(source[0])));
        for (; x + 4 <= count; x += 4) {
            auto* lanes = reinterpret_cast<__m128i*>(row + x);
            const __m128i pixels = _mm_loadu_si128(lanes);
            const __m128i kept = _mm_packus_epi16(byteMulLanes(_mm_unpacklo_epi8(pixels, zero), inverse),
                                                  byteMulLanes(_mm_unpackhi_epi8(pixels, zero), inverse));
            _mm_storeu_si128(lanes, _mm_add_epi8(color, kept));
        }
    }
#endif
    for (; x < count; ++x) {
        const quint32 pixel = source[solid ? 0 : x];
        if (pixel != 0)
            row[x] = pixel + byteMul(row[x], 255 - qAlpha(pixel));
    }
}

// Calls `paint(from, to)` for the parts of the columns [from, to) of row `y` that lie on the layer
// and outside `skip`.
template <class Paint>
void forEachUncovered(int from, int to, int y, const QRect& skip, int layerWidth, Paint paint) {
    from = std::max(from, 0);
    to = std::min(to, layerWidth);
    if (y < skip.top() || y > skip.bottom() || skip.isEmpty()) {
        if (from < to)
            paint(from, to);
        return;
    }
    if (from < std::min(to, skip.left()))
        paint(from, std::min(to, skip.left()));
    if (std::max(from, skip.right() + 1) < to)
        paint(std::max(from, skip.right() + 1), to);
}

// Per-thread memory for the masks of one shadow.
struct ShadowScratch {
    std::vector<uchar> coverage;
    std::vector<uchar> blurred;
    std::vector<uchar> tint;

    void trim() {
        for (std::vector<uchar>* store : {&coverage, &blurred, &tint})
            ScratchImage::trim(*store);
    }
};

// The coverage of the shape, `scale` times its size, over `pixels` (in the painter's coordinates).
// The mask takes the target's resolution, so that text sized in points comes out as large on the
// mask as on the target.
QImage coverageOf(const QRect& pixels, double scale, const std::function<void(QPainter&)>& drawShape,
                  std::vector<uchar>& store, const QPaintDevice* target) {
    const QSize size(std::max(1, int(std::ceil(pixels.width() * scale))),
                     std::max(1, int(std::ceil(pixels.height() * scale))));
    QImage mask = ScratchImage::view(store, size, QImage::Format_Alpha8);
    if (mask.isNull())
        return mask;
    if (target && target->devType() == QInternal::Image) {
        const auto* image = static_cast<const QImage*>(target);
        mask.setDotsPerMeterX(image->dotsPerMeterX());
        mask.setDotsPerMeterY(image->dotsPerMeterY());
    } else if (target) {
        mask.setDotsPerMeterX(int(std::lround(target->logicalDpiX() / 0.0254)));
        mask.setDotsPerMeterY(int(std::lround(target->logicalDpiY() / 0.0254)));
    }
    mask.fill(0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.translate(-pixels.topLeft());
    drawShape(painter);
    return mask;
}

void paintShadowAndShape(QPainter& target, const QRectF& shapeBounds, const ShadowStyle& style,
                         const QColor& fill, const std::function<void(QPainter&)>& drawShape) {
    if (!shapeBounds.isValid())
        return;
    const bool withShape = fill.isValid() && fill.alpha() > 0;
    QColor shadowColor = style.color;
    if (withShape && shadowColor.isValid())
        shadowColor.setAlphaF(shadowColor.alphaF() * fill.alphaF());
    const bool withShadow = shadowColor.isValid() && shadowColor.alpha() > 0;
    if (!withShadow && !withShape)
        return;

    // The blur amount of a shadow spreads about like a Gaussian of half that deviation.
    const double sigma = std::max(0.0, style.blur) / 2.0;
    // Wide shadows are blurred at a reduced scale: the result is smooth either way and a card the
    // size of a 4K picture stays cheap.
    const double scale = sigma > 6 ? std::max(1.0 / 8, 3.0 / sigma) : 1.0;
    const double reach = std::ceil(3 * sigma) + 2;

    // Nothing outside the target (less the offset, for the shadow) can show, so nothing outside
    // is rendered. A shadow blurred at a reduced scale is rendered whole: it is small anyway, and
    // its grid, and so its pixels, then do not depend on how much of it the target shows.
    QRectF visible = shapeBounds.adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1);
    if (const QPaintDevice* device = target.device())
        visible = target.transform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
    QRectF shadowArea = withShadow ? shapeBounds.adjusted(-reach, -reach, reach, reach) : QRectF();
    if (scale == 1)
        shadowArea =
            shadowArea.intersected(visible.translated(-style.offset).adjusted(-reach, -reach, reach, reach));
    const QRectF shapeArea = withShape ? shapeBounds.adjusted(-1, -1, 1, 1).intersected(visible) : QRectF();
    const QRect pixels = shadowArea.united(shapeArea).toAlignedRect();
    if (pixels.isEmpty())
        return;

    thread_local ShadowScratch scratch;
    const std::optional<DirectLayer> direct = directLayer(target);
    const QImage shape = withShape || scale == 1
                             ? coverageOf(pixels, 1, drawShape, scratch.coverage, target.device())
                             : QImage();
    if (withShadow && direct && scale == 1 && !shape.isNull()) {
        // At full scale the shadow moves by whole pixels, its offset rounded half up.
        const QPoint moved(int(std::floor(style.offset.x() + 0.5)), int(std::floor(style.offset.y() + 0.5)));
        compositeBlurred(*direct, shape, sigma, direct->origin + pixels.topLeft() + moved,
                         qPremultiply(shadowColor.rgba()), scratch.blurred);
    } else if (withShadow) {
        QImage mask;
        if (scale < 1) {
            mask = coverageOf(pixels, scale, drawShape, scratch.blurred, target.device());
        } else if (withShape && !shape.isNull()) {
            mask = ScratchImage::view(scratch.blurred, shape.size(), QImage::Format_Alpha8);
            if (!mask.isNull())
                std::memcpy(mask.bits(), shape.constBits(), static_cast<size_t>(shape.sizeInBytes()));
        } else {
            mask = shape;
        }
        if (!mask.isNull()) {
            ImageFilters::gaussianBlur(mask, sigma * scale);
            const QRgb color = qPremultiply(shadowColor.rgba());
            // At full scale the shadow moves by whole pixels, its offset rounded half up.
            const QPoint moved(int(std::floor(style.offset.x() + 0.5)),
                               int(std::floor(style.offset.y() + 0.5)));
            if (direct && scale == 1) {
                composite(*direct->image, mask, direct->origin + pixels.topLeft() + moved, color,
                          direct->clip);
            } else {
                const QImage shadow = tinted(mask, color, scratch.tint);
                const QPointF at = QPointF(pixels.topLeft()) + (scale == 1 ? QPointF(moved) : style.offset);
                target.save();
                target.setRenderHint(QPainter::SmoothPixmapTransform);
                target.drawImage(QRectF(at, QSizeF(pixels.size())), shadow);
                target.restore();
            }
        }
    }
    if (withShape && !shape.isNull()) {
        const QRgb color = fill.rgba64().premultiplied().toArgb32();
        if (direct)
            composite(*direct->image, shape, direct->origin + pixels.topLeft(), color, direct->clip);
        else
            target.drawImage(pixels.topLeft(), tinted(shape, color, scratch.tint));
    }
    scratch.trim();
}

} // namespace

void SoftShadow::paint(QPainter& target, const QRectF& shapeBounds, const ShadowStyle& style,
                       const std::function<void(QPainter&)>& drawShape) {
    paintShadowAndShape(target, shapeBounds, style, QColor(), drawShape);
}

void SoftShadow::paintWithShape(QPainter& target, const QRectF& shapeBounds, const ShadowStyle& style,
                                const QColor& color, const std::function<void(QPainter&)>& drawShape) {
    paintShadowAndShape(target, shapeBounds, style, color, drawShape);
}

void SoftShadow::paintRoundedRect(QPainter& target, const QRectF& rect, double radius,
                                  const ShadowStyle& style, const QRect& covered) {
    const double sigma = std::max(0.0, style.blur) / 2.0;
    const double reach = std::ceil(3 * sigma) + 2;
    // Corner pieces: the radius plus the blur's reach inward, so the stretched middle is uniform.
    const double corner = std::ceil(radius + reach + 1);
    auto drawRounded = [radius](const QRectF& area) {
        return [area, radius](QPainter& mask) {
            QPainterPath path;
            path.addRoundedRect(area, radius, radius);
            mask.fillPath(path, Qt::black);
        };
    };
    const bool aligned = rect.topLeft() == rect.topLeft().toPoint() && rect.size() == rect.size().toSize();
    if (!aligned || rect.width() < 2 * corner + 2 || rect.height() < 2 * corner + 2) {
        paint(target, rect, style, drawRounded(rect));
        return;
    }

    // The small rectangle's shadow, then nine pieces of it laid around the large rectangle.
    const QRectF small(0, 0, 2 * corner + 1, 2 * corner + 1);
    const double margin = reach + std::ceil(std::max(std::abs(style.offset.x()), std::abs(style.offset.y())));
    QImage patch(int(small.width() + 2 * margin), int(small.height() + 2 * margin),
                 QImage::Format_ARGB32_Premultiplied);
    if (patch.isNull())
        return;
    patch.fill(Qt::transparent);
    {
        QPainter painter(&patch);
        painter.translate(margin, margin);
        paint(painter, small, style, drawRounded(small));
    }
    const double edge = margin + corner; // width of each corner piece in the patch
    const double stretchW = rect.width() - 2 * corner;
    const double stretchH = rect.height() - 2 * corner;
    const QPointF origin = rect.topLeft() - QPointF(margin, margin);
    const std::optional<DirectLayer> direct = directLayer(target);
    if (direct && !target.hasClipping()) {
        // Everything lies on whole pixels: the corners are laid as they are, and every row of an
        // edge (and the middle) is one colour repeated, blended straight into the layer.
        const QPoint at = direct->origin + origin.toPoint();
        const QRect skip = covered.translated(direct->origin);
        const int e = int(edge);
        const int starts[4] = {0, e, e + int(stretchW), e + int(stretchW) + e};
        const int rowStarts[4] = {0, e, e + int(stretchH), e + int(stretchH) + e};
        const int sources[3] = {0, e, e + 1};
        QImage& layer = *direct->image;
        for (int j = 0; j < 3; ++j) {
            for (int y = rowStarts[j]; y < rowStarts[j + 1]; ++y) {
                const int layerY = at.y() + y;
                if (layerY < 0 || layerY >= layer.height())
                    continue;
                const int patchY = j == 1 ? e : sources[j] + (y - rowStarts[j]);
                const auto* source = reinterpret_cast<const quint32*>(patch.constScanLine(patchY));
                auto* row = reinterpret_cast<quint32*>(layer.scanLine(layerY));
                for (int i = 0; i < 3; ++i) {
                    forEachUncovered(at.x() + starts[i], at.x() + starts[i + 1], layerY, skip, layer.width(),
                                     [&](int from, int to) {
                                         const int offset = from - at.x() - starts[i];
                                         blendSpan(row + from, source + sources[i] + (i == 1 ? 0 : offset),
                                                   to - from, i == 1);
                                     });
                }
            }
        }
        return;
    }
    const double xs[] = {0, edge, edge + 1, double(patch.width())};
    const double ys[] = {0, edge, edge + 1, double(patch.height())};
    const double txs[] = {0, edge, edge + stretchW, edge + stretchW + edge};
    const double tys[] = {0, edge, edge + stretchH, edge + stretchH + edge};
    target.save();
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const QRectF source(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]);
            const QRectF destination(origin.x() + txs[i], origin.y() + tys[j], txs[i + 1] - txs[i],
                                     tys[j + 1] - tys[j]);
            if (i == 1 && j == 1) {
                // The middle is one uniform colour: fill it instead of scaling a pixel up.
                target.fillRect(destination,
                                QColor::fromRgba64(patch.pixelColor(int(edge), int(edge)).rgba64()));
                continue;
            }
            target.drawImage(destination, patch, source);
        }
    }
    target.restore();
}

} // namespace vantorell
