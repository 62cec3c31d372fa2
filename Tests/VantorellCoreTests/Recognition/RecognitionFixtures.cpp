#include "RecognitionFixtures.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QFontMetricsF>
#include <QPainter>

#include <stdexcept>

namespace vantorell::testing {

TestPicture::TestPicture(QSize size, QColor background) : image_(size, QImage::Format_RGB32) {
    image_.fill(background);
}

QFont TestPicture::font(int pixelSize) const {
    QFont font(family_);
    font.setPixelSize(pixelSize);
    return font;
}

void TestPicture::drawText(const QStringList& lines, QPointF origin, int pixelSize, QColor color) {
    lines_ = lines;
    origin_ = origin;
    pixelSize_ = pixelSize;
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    const QFontMetricsF metrics(font(pixelSize));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        painter.drawText(origin + QPointF(0, i * metrics.lineSpacing()), lines[i]);
    }
}

QRectF TestPicture::glyphBox(qsizetype line, qsizetype start, qsizetype length) const {
    const QFontMetricsF metrics(font(pixelSize_));
    const QString& text = lines_[line];
    const double left = origin_.x() + metrics.horizontalAdvance(text.left(start));
    const QRectF ink = metrics.tightBoundingRect(text.mid(start, length));
    return ink.translated(left, origin_.y() + line * metrics.lineSpacing());
}

void TestPicture::drawBarcode(const std::string& zxingFormat, const QString& payload, QRect area) {
    const ZXing::BarcodeFormat format = ZXing::BarcodeFormatFromString(zxingFormat);
    if (format == ZXing::BarcodeFormat::None) {
        throw std::invalid_argument("unknown barcode format " + zxingFormat);
    }
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(format).setMargin(10).encode(
        payload.toStdString(), area.width(), area.height());
    for (int y = 0; y < matrix.height() && y < area.height(); ++y) {
        for (int x = 0; x < matrix.width() && x < area.width(); ++x) {
            image_.setPixel(area.x() + x, area.y() + y,
                            matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
}

double intersectionOverUnion(const QRectF& a, const QRectF& b) {
    const QRectF overlap = a.intersected(b);
    const double shared = overlap.width() * overlap.height();
    const double total = a.width() * a.height() + b.width() * b.height() - shared;
    return total > 0 ? shared / total : 0.0;
}

} // namespace vantorell::testing
