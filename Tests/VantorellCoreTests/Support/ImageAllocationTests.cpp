#include "VantorellCore/Support/ImageAllocation.h"

#include <gtest/gtest.h>

namespace vantorell {
namespace {

TEST(ImageAllocationTest, FreedLargeImagesAreReusedAndCanBeReleased) {
    ImageAllocation::releaseCachedMemory();
    {
        QImage big = ImageAllocation::allocate(2000, 1500);
        ASSERT_FALSE(big.isNull());
        big.fill(Qt::red);
        EXPECT_EQ(big.pixel(1999, 1499), qRgb(255, 0, 0));
    }
    const std::size_t kept = ImageAllocation::cachedBytes();
    EXPECT_GE(kept, std::size_t(2000) * 1500 * 4);
    {
        // About the same size takes the kept memory back; the image starts over with its own pixels.
        QImage again = ImageAllocation::allocate(1990, 1500);
        again.fill(Qt::blue);
        EXPECT_EQ(ImageAllocation::cachedBytes(), 0u);
        // A copy outlives the allocation scheme like any image.
        QImage copy = again.copy(0, 0, 4, 4);
        again = QImage();
        EXPECT_EQ(copy.pixel(3, 3), qRgb(0, 0, 255));
    }
    ImageAllocation::releaseCachedMemory();
    EXPECT_EQ(ImageAllocation::cachedBytes(), 0u);
    EXPECT_TRUE(ImageAllocation::allocate(0, 10).isNull());
    EXPECT_TRUE(ImageAllocation::allocate(10, 10, QImage::Format_RGB888).isNull());
}

TEST(ImageAllocationTest, PremultipliedCopyMatchesQtsConversionForEveryLayout) {
    QImage source(1500, 1500, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); y += 1)
        for (int x = 0; x < source.width(); x += 37)
            source.setPixel(x, y, qRgba(x % 256, y % 256, 90, (x + y) % 256));
    for (QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
          QImage::Format_RGB888, QImage::Format_Grayscale8}) {
        SCOPED_TRACE(int(format));
        const QImage input = source.convertToFormat(format);
        EXPECT_EQ(ImageAllocation::premultipliedCopy(input),
                  input.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

} // namespace
} // namespace vantorell
