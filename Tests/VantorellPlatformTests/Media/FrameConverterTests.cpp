#include "Platform/Media/FrameConverter.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace vantorell::platform {
namespace {

// Noise in every channel: each row's colours differ, so a colour row converted with the wrong
// neighbours shows.
void fillWithNoise(QImage& image, const QRect& area, std::mt19937& random) {
    std::uniform_int_distribution<std::uint32_t> pixel(0, 0xffffff);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            row[x] = 0xff000000u | pixel(random);
    }
}

// The planes of a YUV 4:2:0 frame, row by row without padding.
std::vector<std::uint8_t> planesOf(const AVFrame* frame) {
    std::vector<std::uint8_t> bytes;
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane == 0 ? frame->width : (frame->width + 1) / 2;
        const int height = plane == 0 ? frame->height : (frame->height + 1) / 2;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = frame->data[plane] + std::ptrdiff_t(y) * frame->linesize[plane];
            bytes.insert(bytes.end(), row, row + width);
        }
    }
    return bytes;
}

// What a converter that has seen no picture before makes of `image`: the whole picture converted.
std::vector<std::uint8_t> wholeConversion(const QImage& image) {
    FrameConverter fresh(image.size());
    const AVFrame* frame = fresh.convert(image);
    EXPECT_NE(frame, nullptr);
    return frame ? planesOf(frame) : std::vector<std::uint8_t>();
}

TEST(FrameConverterTest, APictureThatChangedInBandsComesOutAsItsWholeConversion) {
    // Each case: the picture's size and the areas that change from one picture to the next, over
    // a few pictures in a row; bands at the edges, across and inside blocks, a single pixel.
    struct Case {
        const char* name;
        QSize size;
        std::vector<QRect> changes;
        bool convertedWhole = false;
    };
    const std::vector<Case> cases = {
        {"a clock line near the top", {1920, 1080}, {QRect(120, 160, 300, 24)}},
        {"the top rows", {1920, 1080}, {QRect(0, 0, 1920, 3)}},
        {"the bottom rows", {1920, 1080}, {QRect(0, 1077, 1920, 3)}},
        {"one pixel in the last row", {1920, 1080}, {QRect(1919, 1079, 1, 1)}},
        {"one pixel on a block's last row", {1920, 1080}, {QRect(700, 15, 1, 1)}},
        {"one pixel on a block's first row", {1920, 1080}, {QRect(5, 512, 1, 1)}},
        {"two bands apart", {1920, 1080}, {QRect(0, 100, 50, 40), QRect(900, 700, 20, 100)}},
        {"bands a block apart", {1920, 1080}, {QRect(0, 300, 10, 10), QRect(0, 330, 10, 10)}},
        {"a band reaching the bottom", {1920, 1080}, {QRect(300, 900, 400, 180)}},
        {"a small picture", {320, 240}, {QRect(10, 100, 40, 20)}},
        {"a picture not a multiple of the block", {642, 362}, {QRect(0, 350, 642, 12), QRect(4, 20, 2, 2)}},
        {"most of the picture", {1920, 1080}, {QRect(0, 100, 1920, 800)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        QImage picture(c.size, QImage::Format_RGB32);
        fillWithNoise(picture, picture.rect(), random);
        FrameConverter converter(c.size);
        ASSERT_NE(converter.convert(picture), nullptr);
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(step);
            // A new picture each time, as the frame stream delivers them.
            picture = picture.copy();
            for (const QRect& change : c.changes)
                fillWithNoise(picture, change, random);
            const AVFrame* frame = converter.convert(picture);
            ASSERT_NE(frame, nullptr);
            if (c.convertedWhole) {
                EXPECT_EQ(converter.rowsConverted(), c.size.height());
            } else {
                EXPECT_LT(converter.rowsConverted(), c.size.height());
            }
            EXPECT_TRUE(planesOf(frame) == wholeConversion(picture));
        }
    }
}

TEST(FrameConverterTest, ConvertsNothingAgainForTheSamePictureAndEverythingForAnotherSize) {
    std::mt19937 random(11);
    QImage picture(640, 360, QImage::Format_RGB32);
    fillWithNoise(picture, picture.rect(), random);
    FrameConverter converter(QSize(640, 360));
    ASSERT_NE(converter.convert(picture), nullptr);
    EXPECT_EQ(converter.rowsConverted(), 360);

    // The same pixels, shared or copied.
    ASSERT_NE(converter.convert(picture), nullptr);
    EXPECT_EQ(converter.rowsConverted(), 0);
    const AVFrame* frame = converter.convert(picture.copy());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(converter.rowsConverted(), 0);
    EXPECT_TRUE(planesOf(frame) == wholeConversion(picture));

    // A picture of another size is scaled, whole; the one after it too, though it has the
    // output's size again.
    QImage larger(1280, 720, QImage::Format_RGB32);
    fillWithNoise(larger, larger.rect(), random);
    ASSERT_NE(converter.convert(larger), nullptr);
    EXPECT_EQ(converter.rowsConverted(), 360);
    frame = converter.convert(picture);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(converter.rowsConverted(), 360);
    EXPECT_TRUE(planesOf(frame) == wholeConversion(picture));
}

// The picture converted by FFmpeg's own scaler, full-range RGB to limited-range BT.709.
std::vector<std::uint8_t> scalerConversion(const QImage& image) {
    const ffmpeg::FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = image.width();
    frame->height = image.height();
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    SwsContext* scaler =
        sws_getContext(image.width(), image.height(), AV_PIX_FMT_BGRA, image.width(), image.height(),
                       AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    const std::uint8_t* source = image.constBits();
    const int stride = int(image.bytesPerLine());
    sws_scale(scaler, &source, &stride, 0, image.height(), frame->data, frame->linesize);
    sws_freeContext(scaler);
    return planesOf(frame.get());
}

TEST(FrameConverterTest, APictureOfItsOwnSizeComesOutAsFFmpegsScalerMakesIt) {
    // Patches of flat colour, 16 pixels a side, and a grey ramp: the luma of every pixel, and the
    // colour inside each patch, away from its edges, where scalers filter colour differently.
    const QSize size(256, 128);
    QImage picture(size, QImage::Format_RGB32);
    std::mt19937 random(3);
    std::uniform_int_distribution<std::uint32_t> colour(0, 0xffffff);
    for (int top = 0; top < 96; top += 16) {
        for (int left = 0; left < size.width(); left += 16) {
            const std::uint32_t pixel = 0xff000000u | colour(random);
            for (int y = top; y < top + 16; ++y)
                for (int x = left; x < left + 16; ++x)
                    reinterpret_cast<std::uint32_t*>(picture.scanLine(y))[x] = pixel;
        }
    }
    for (int y = 96; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(x, x, x));

    FrameConverter converter(size);
    const AVFrame* frame = converter.convert(picture);
    ASSERT_NE(frame, nullptr);
    const std::vector<std::uint8_t> ours = planesOf(frame);
    const std::vector<std::uint8_t> theirs = scalerConversion(picture);
    ASSERT_EQ(ours.size(), theirs.size());
    const int lumaSize = size.width() * size.height();
    int worstLuma = 0;
    for (int i = 0; i < lumaSize; ++i)
        worstLuma = std::max(worstLuma, std::abs(int(ours[std::size_t(i)]) - int(theirs[std::size_t(i)])));
    EXPECT_LE(worstLuma, 1);
    int worstColour = 0;
    const int chromaWidth = size.width() / 2;
    const int chromaSize = chromaWidth * size.height() / 2;
    for (int plane = 0; plane < 2; ++plane) {
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < chromaWidth; ++x) {
                if (y % 8 < 2 || y % 8 > 5 || x % 8 < 2 || x % 8 > 5)
                    continue;
                const std::size_t at = std::size_t(lumaSize + plane * chromaSize + y * chromaWidth + x);
                worstColour = std::max(worstColour, std::abs(int(ours[at]) - int(theirs[at])));
            }
        }
    }
    EXPECT_LE(worstColour, 1);
}

} // namespace
} // namespace vantorell::platform
