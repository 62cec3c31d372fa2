#include "VantorellCore/Export/PngEncoder.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <png.h>

#include <random>
#include <vector>

namespace vantorell {
namespace {

// Decodes with libpng's own reader into straight RGBA; a null image when libpng refuses the file.
QImage decodeWithLibpng(const QByteArray& bytes) {
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&reader, bytes.constData(), static_cast<size_t>(bytes.size())))
        return {};
    reader.format = PNG_FORMAT_RGBA;
    QImage image(int(reader.width), int(reader.height), QImage::Format_RGBA8888);
    if (!png_image_finish_read(&reader, nullptr, image.bits(), static_cast<png_int_32>(image.bytesPerLine()),
                               nullptr)) {
        ADD_FAILURE() << reader.message;
        png_image_free(&reader);
        return {};
    }
    return image;
}

// Text-like rows with repeats far apart, so matches reach across strip cuts, and some noise.
QImage picture(int width, int height, bool opaque, unsigned seed) {
    QImage image(width, height, opaque ? QImage::Format_RGB32 : QImage::Format_RGBA8888);
    image.fill(QColor(240, 236, 228, opaque ? 255 : 200));
    QPainter painter(&image);
    painter.setPen(QColor(30, 28, 24));
    for (int y = 12; y < height; y += 15)
        painter.drawText(4, y,
                         QStringLiteral("%1  capture(area, %2) returns the grab").arg(y % 97).arg(y % 7));
    painter.end();
    std::mt19937 random(seed);
    for (int i = 0; i < width * height / 50; ++i)
        image.setPixel(int(random() % unsigned(width)), int(random() % unsigned(height)),
                       qRgba(int(random() % 256), int(random() % 256), int(random() % 256),
                             opaque ? 255 : int(random() % 256)));
    return image;
}

TEST(PngEncoderTest, EveryStripCutDecodesToTheSamePixelsWithLibpng) {
    struct Case {
        int width, height, stripRows, threads;
    };
    const Case cases[] = {
        {1, 1, 0, 0},
        {7, 1, 1, 4},
        {300, 1, 0, 3},
        {33, 17, 1, 8},
        {33, 17, 4, 2},
        {33, 17, 17, 4},
        {33, 17, 16, 4},
        {64, 31, 5, 32},
        {129, 50, 7, 1},
        {500, 97, 0, 0},
        // Strips longer than the rows packed at a time, several per thread.
        {500, 301, 100, 2},
        {2000, 40, 13, 3},
    };
    unsigned seed = 1;
    for (const bool opaque : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << (opaque ? "rgb " : "rgba ") << c.width << "x" << c.height
                                              << " strips of " << c.stripRows << " on " << c.threads);
            const QImage image = picture(c.width, c.height, opaque, seed++);
            const std::optional<QByteArray> bytes = PngEncoder::encode(image, opaque, c.threads, c.stripRows);
            ASSERT_TRUE(bytes);
            const QImage back = decodeWithLibpng(*bytes);
            ASSERT_FALSE(back.isNull()) << "libpng refused the file";
            EXPECT_EQ(back, image.convertToFormat(QImage::Format_RGBA8888));
            EXPECT_EQ(static_cast<uchar>(bytes->at(25)), opaque ? 2 : 6) << "colour type";
        }
    }
}

// Each strip starts from the rows before it, so cutting costs next to nothing in size, and the
// same image gives the same file however many threads deflate it.
TEST(PngEncoderTest, StripsKeepTheSizeOfOneStreamAndTheOutputIsStable) {
    const QImage image = picture(640, 480, true, 42);
    const QByteArray whole = *PngEncoder::encode(image, true, 1, 480);
    const QByteArray cut = *PngEncoder::encode(image, true, 4, 24);
    EXPECT_LE(double(cut.size()), double(whole.size()) * 1.01);
    EXPECT_EQ(cut, *PngEncoder::encode(image, true, 1, 24));
    EXPECT_EQ(PngEncoder::rowsPerStrip(1 + 3840 * 3), 45);
    EXPECT_EQ(PngEncoder::rowsPerStrip(qsizetype(1) << 30), 1);
}

TEST(PngEncoderTest, NothingToEncodeGivesNoFile) {
    EXPECT_FALSE(PngEncoder::encode(QImage(), true));
}

} // namespace
} // namespace vantorell
