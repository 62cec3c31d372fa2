#include "VantorellCore/Support/LumaImage.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace vantorell;

namespace {

// The grey a viewer sees: the straight colour laid over white in real numbers, then luma.
int referenceGray(QRgb pixel) {
    const double alpha = qAlpha(pixel) / 255.0;
    const auto overWhite = [alpha](int channel) { return channel * alpha + 255.0 * (1.0 - alpha); };
    return int(std::lround(0.299 * overWhite(qRed(pixel)) + 0.587 * overWhite(qGreen(pixel)) +
                           0.114 * overWhite(qBlue(pixel))));
}

// Colours and alphas spread over the whole range, with the extremes in it.
QRgb patternPixel(int x, int y, bool translucent) {
    const unsigned seed = unsigned(x) * 2654435761u ^ unsigned(y) * 40503u;
    const int alpha = translucent ? int((seed >> 24) & 0xff) : 255;
    switch ((x + y) % 5) {
    case 0:
        return qRgba(255, 255, 255, alpha);
    case 1:
        return qRgba(0, 0, 0, alpha);
    default:
        return qRgba(int(seed & 0xff), int((seed >> 8) & 0xff), int((seed >> 16) & 0xff), alpha);
    }
}

} // namespace

TEST(LumaImageTests, MatchesTheReferenceOverWhiteForEveryFormatAndRowPadding) {
    struct Format {
        QImage::Format format;
        bool translucent;
    };
    const Format formats[] = {
        {QImage::Format_RGB32, false},
        {QImage::Format_ARGB32, true},
        {QImage::Format_ARGB32_Premultiplied, true},
        {QImage::Format_RGBX8888, false},
        {QImage::Format_RGBA8888, true},
        {QImage::Format_RGBA8888_Premultiplied, true},
        {QImage::Format_RGB888, false},
        {QImage::Format_ARGB4444_Premultiplied, true},
    };
    // Odd widths give padded grey rows; the last size is read through a wider stride than its pixels need.
    const QSize sizes[] = {{1, 1}, {7, 3}, {33, 17}, {64, 5}};
    for (const Format& format : formats) {
        for (const QSize& size : sizes) {
            for (const bool strided : {false, true}) {
                SCOPED_TRACE(::testing::Message() << format.format << " " << size.width() << "x"
                                                  << size.height() << (strided ? " strided" : ""));
                QImage straight(size, QImage::Format_ARGB32);
                for (int y = 0; y < size.height(); ++y) {
                    for (int x = 0; x < size.width(); ++x) {
                        straight.setPixel(x, y, patternPixel(x, y, format.translucent));
                    }
                }
                QImage source = straight.convertToFormat(format.format);
                std::vector<uchar> buffer;
                if (strided) {
                    const qsizetype stride = source.bytesPerLine() + 12;
                    buffer.assign(size_t(stride * size.height()), 0xa5);
                    for (int y = 0; y < size.height(); ++y) {
                        std::copy_n(source.constScanLine(y), source.bytesPerLine(),
                                    buffer.data() + y * stride);
                    }
                    source = QImage(buffer.data(), size.width(), size.height(), stride, format.format);
                }
                // What the format stores, which for premultiplied and 4-bit formats is already rounded.
                const QImage stored = source.convertToFormat(QImage::Format_ARGB32);

                const QImage gray = LumaImage::overWhite(source);
                ASSERT_EQ(gray.format(), QImage::Format_Grayscale8);
                ASSERT_EQ(gray.size(), size);
                int worst = 0;
                for (int y = 0; y < size.height(); ++y) {
                    for (int x = 0; x < size.width(); ++x) {
                        const int difference =
                            std::abs(int(gray.constScanLine(y)[x]) - referenceGray(stored.pixel(x, y)));
                        worst = std::max(worst, difference);
                    }
                }
                // Integer weights and premultiplied storage round differently from real numbers.
                EXPECT_LE(worst, format.format == QImage::Format_ARGB32_Premultiplied ||
                                         format.format == QImage::Format_RGBA8888_Premultiplied
                                     ? 2
                                     : 1);
            }
        }
    }
}

TEST(LumaImageTests, GreyAndNullImagesPassThrough) {
    QImage gray(5, 2, QImage::Format_Grayscale8);
    gray.fill(77);
    const QImage same = LumaImage::overWhite(gray);
    EXPECT_EQ(same.constBits(), gray.constBits());
    EXPECT_TRUE(LumaImage::overWhite(QImage()).isNull());
}
