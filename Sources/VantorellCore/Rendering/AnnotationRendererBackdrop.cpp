// The public entry of the renderer: the annotated layer, then the crop, then the backdrop.
#include "VantorellCore/Rendering/AnnotationRenderer.h"

#include "VantorellCore/Models/BeautifierPreset.h"
#include "VantorellCore/Rendering/SoftShadow.h"
#include "VantorellCore/Support/ImageAllocation.h"
#include "VantorellCore/Support/PoolThread.h"
#include "VantorellCore/Support/Rounding.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantorell {

namespace {

QColor shadowGray(double alpha) {
    return QColor::fromRgbF(0.06f, 0.06f, 0.06f, float(std::clamp(alpha, 0.0, 1.0)));
}

// The parts of `canvas` around `hidden`: a band above, one below and one to each side between them.
QList<QRect> around(const QRect& canvas, const QRect& hidden) {
    if (hidden.isEmpty())
        return {canvas};
    const QList<QRect> bands = {
        QRect(0, 0, canvas.width(), hidden.top()),
        QRect(0, hidden.bottom() + 1, canvas.width(), canvas.height() - hidden.bottom() - 1),
        QRect(0, hidden.top(), hidden.left(), hidden.height()),
        QRect(hidden.right() + 1, hidden.top(), canvas.width() - hidden.right() - 1, hidden.height())};
    QList<QRect> kept;
    for (const QRect& band : bands) {
        if (!band.isEmpty())
            kept.append(band);
    }
    return kept;
}

} // namespace

QImage AnnotationRenderer::render(const QImage& baseImage, const AnnotationDocumentSnapshot& snapshot) const {
    bool opaque = false;
    QImage picture = renderAnnotatedLayer(baseImage, snapshot.annotations, opaque);
    if (const std::optional<QRect> area = cropArea(picture.size(), snapshot.cropRect)) {
        QImage cropped = picture.copy(*area);
        if (!cropped.isNull())
            picture = cropped;
    }
    if (snapshot.beautifier.isEnabled) {
        QImage framed;
        auto frame = [&] { framed = applyBeautifier(picture, snapshot.beautifier, opaque); };
        PoolThread::run(frame);
        return framed;
    }
    return picture;
}

std::optional<QRect> AnnotationRenderer::cropArea(const QSize& imageSize,
                                                  const std::optional<ImageRect>& cropRect) {
    if (!cropRect)
        return std::nullopt;
    const ImageRect crop = cropRect->clamped(QSizeF(imageSize));
    if (crop.width < 2 || crop.height < 2)
        return std::nullopt;
    return QRect(static_cast<int>(std::floor(crop.x)), static_cast<int>(std::floor(crop.y)),
                 std::max(static_cast<int>(std::floor(crop.width)), 1),
                 std::max(static_cast<int>(std::floor(crop.height)), 1));
}

int AnnotationRenderer::backdropPadding(const BeautifierConfig& config) {
    // Values the annotator's controls cannot make (not finite, negative) count as no padding.
    const qint64 p = std::max<qint64>(0, roundedHalfAwayFromZero(config.padding).value_or(0));
    return static_cast<int>(std::min<qint64>(p, qint64(maxCanvasSide) + 1));
}

// Whether every pixel of a premultiplied picture is opaque. The alpha bytes are gathered a row at a
// time, which the compiler turns into wide loads.
bool AnnotationRenderer::isOpaque(const QImage& picture) {
    if (!picture.hasAlphaChannel())
        return true;
    if (picture.format() != QImage::Format_ARGB32_Premultiplied && picture.format() != QImage::Format_ARGB32)
        return false;
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(picture.constScanLine(y));
        quint32 all = 0xff000000u;
        for (int x = 0; x < width; ++x)
            all &= row[x];
        if ((all & 0xff000000u) != 0xff000000u)
            return false;
    }
    return true;
}

QImage AnnotationRenderer::applyBeautifier(const QImage& picture, const BeautifierConfig& config,
                                           bool knownOpaque) {
    const qint64 W = picture.width();
    const qint64 H = picture.height();
    // A canvas too large to hold fails like any canvas that cannot be made, before allocating.
    const qint64 p = backdropPadding(config);
    const qint64 canvasWidth = p > maxCanvasSide ? qint64(maxCanvasSide) + 1 : W + 2 * p;
    const qint64 canvasHeight = p > maxCanvasSide ? qint64(maxCanvasSide) + 1 : H + 2 * p;
    if (canvasWidth > maxCanvasSide || canvasHeight > maxCanvasSide ||
        canvasWidth * canvasHeight > maxCanvasPixels)
        throw AnnotationRendererError(AnnotationRendererError::Kind::failedToCreateContext);
    QImage canvas = ImageAllocation::allocate(static_cast<int>(canvasWidth), static_cast<int>(canvasHeight));
    if (canvas.isNull())
        throw AnnotationRendererError(AnnotationRendererError::Kind::failedToCreateContext);

    const QRectF card{double(p), double(p), double(W), double(H)};
    const double cornerRadius = std::isfinite(config.cornerRadius) ? std::max(0.0, config.cornerRadius) : 0.0;
    const double radius = std::min(std::min(W, H) * 0.5, cornerRadius);
    // Under the card away from its rounded corners and its edge, the card's white covers the
    // shadows, and an opaque picture covers everything: there the picture's pixels are copied
    // straight, and the backdrop is painted only in the bands around them.
    const int inset = static_cast<int>(std::ceil(radius)) + 1;
    const QRect interior(int(p) + inset, int(p) + inset, int(W) - 2 * inset, int(H) - 2 * inset);
    const QRect hidden = knownOpaque || isOpaque(picture) ? interior : QRect();
    if (!hidden.isEmpty()) {
        const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = hidden.top(); y <= hidden.bottom(); ++y)
            std::memcpy(canvas.scanLine(y) + qsizetype(hidden.left()) * 4,
                        source.constScanLine(y - int(p)) + qsizetype(hidden.left() - int(p)) * 4,
                        static_cast<size_t>(hidden.width()) * 4);
    }

    const QList<ColorRGBA> colors = gradientColors(config.preset);
    const QRectF canvasRect(0, 0, double(canvasWidth), double(canvasHeight));
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, radius, radius);
    const double shadowRadius = std::isfinite(config.shadowRadius) ? config.shadowRadius : 0.0;

    // Each band is painted through an image of its own over the canvas's memory, so nothing is
    // clipped and nothing outside it is touched.
    for (const QRect& band : around(canvas.rect(), hidden)) {
        QImage part(canvas.scanLine(band.top()) + qsizetype(band.left()) * 4, band.width(), band.height(),
                    canvas.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::transparent);
        QPainter painter(&part);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.translate(-band.topLeft());
        if (colors.size() == 1) {
            painter.fillRect(canvasRect, colors.first().qColor().value_or(Qt::transparent));
        } else if (colors.size() >= 2) {
            QLinearGradient gradient(canvasRect.topLeft(), canvasRect.bottomRight());
            gradient.setSpread(QGradient::PadSpread);
            for (qsizetype i = 0; i < colors.size(); ++i)
                gradient.setColorAt(double(i) / double(colors.size() - 1),
                                    colors[i].qColor().value_or(Qt::transparent));
            painter.fillRect(canvasRect, gradient);
        }
        if (shadowRadius > 0 && config.shadowOpacity > 0) {
            const ShadowStyle wide{QPointF(0, std::max(0.32 * shadowRadius, 4.0)), shadowRadius,
                                   shadowGray(config.shadowOpacity)};
            const ShadowStyle contact{QPointF(0, 2), 6, shadowGray(config.shadowOpacity * 0.45)};
            for (const ShadowStyle& shadow : {wide, contact}) {
                SoftShadow::paintRoundedRect(painter, card, radius, shadow, interior);
                painter.fillPath(cardPath, Qt::white);
            }
        }
        painter.save();
        painter.setClipPath(cardPath);
        painter.drawImage(card, picture);
        painter.restore();
        painter.strokePath(cardPath, QPen(QColor::fromRgbF(0, 0, 0, 0.08f), 1));
    }
    if (canvas.isNull())
        throw AnnotationRendererError(AnnotationRendererError::Kind::failedToCreateOutputImage);
    return canvas;
}

} // namespace vantorell
