#include "Vantorell/UI/Common/SoftShadow.h"

#include <QCache>
#include <QDataStream>
#include <QIODevice>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace vantorell {

namespace {

struct ShadowMask {
    QImage alpha;   // Format_Alpha8 at device pixels
    QPointF origin; // top left in the shape's logical coordinates
};

std::vector<float> gaussianKernel(double sigma) {
    const int half = std::max(1, int(std::ceil(sigma * 3.0)));
    std::vector<float> kernel(std::size_t(2 * half + 1));
    double sum = 0.0;
    for (int i = -half; i <= half; ++i) {
        const double value = std::exp(-(i * i) / (2.0 * sigma * sigma));
        kernel[std::size_t(i + half)] = float(value);
        sum += value;
    }
    for (float& value : kernel)
        value = float(value / sum);
    return kernel;
}

// Separable gaussian on an 8-bit alpha image, in place.
void blurAlpha(QImage& image, double sigma) {
    if (sigma <= 0.0)
        return;
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int half = int(kernel.size() / 2);
    const int width = image.width(), height = image.height();
    std::vector<float> buffer(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            float sum = 0.0f;
            for (int k = -half; k <= half; ++k) {
                const int sx = x + k;
                if (sx >= 0 && sx < width)
                    sum += kernel[std::size_t(k + half)] * row[sx];
            }
            buffer[std::size_t(y) * std::size_t(width) + std::size_t(x)] = sum;
        }
    }
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            float sum = 0.0f;
            for (int k = -half; k <= half; ++k) {
                const int sy = y + k;
                if (sy >= 0 && sy < height)
                    sum += kernel[std::size_t(k + half)] *
                           buffer[std::size_t(sy) * std::size_t(width) + std::size_t(x)];
            }
            row[x] = uchar(std::clamp(std::lround(sum), 0L, 255L));
        }
    }
}

QByteArray cacheKey(const QPainterPath& shape, double radius, double scale) {
    QByteArray key;
    QDataStream stream(&key, QIODevice::WriteOnly);
    stream << shape << radius << scale;
    return key;
}

ShadowMask makeMask(const QPainterPath& shape, double radius, double scale) {
    const double sigma = radius / 2.0;
    const double margin = std::ceil(sigma * 3.0) + 1.0;
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QSize pixels(int(std::ceil(bounds.width() * scale)), int(std::ceil(bounds.height() * scale)));
    QImage alpha(pixels, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.translate(-bounds.topLeft());
        painter.fillPath(shape, Qt::black);
    }
    blurAlpha(alpha, sigma * scale);
    return ShadowMask{std::move(alpha), bounds.topLeft()};
}

} // namespace

void paintSoftShadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, double radius,
                     double dx, double dy) {
    if (shape.isEmpty() || colour.alpha() == 0)
        return;
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    static QCache<QByteArray, ShadowMask> cache(24);
    const QByteArray key = cacheKey(shape, radius, scale);
    ShadowMask* mask = cache.object(key);
    if (!mask) {
        mask = new ShadowMask(makeMask(shape, radius, scale));
        cache.insert(key, mask);
    }

    QImage tinted(mask->alpha.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter tint(&tinted);
        tint.drawImage(0, 0, mask->alpha);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), colour);
    }
    tinted.setDevicePixelRatio(scale);
    painter.drawImage(mask->origin + QPointF(dx, dy), tinted);
}

void paintCard(QPainter& painter, const QRectF& rect, const CardStyle& style) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, style.cornerRadius, style.cornerRadius);
    if (style.shadowColour.isValid())
        paintSoftShadow(painter, shape, style.shadowColour, style.shadowRadius, style.shadowDx,
                        style.shadowDy);
    painter.fillPath(shape, style.fill);
    if (style.stroke.isValid() && style.strokeWidth > 0.0) {
        QPen pen(style.stroke, style.strokeWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.strokePath(shape, pen);
    }
    painter.restore();
}

} // namespace vantorell
