#include "Vantorell/Services/Output/ClipboardService.h"

#include "VantorellCore/Export/ImageExportError.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

class ClipboardServiceTest : public ::testing::Test {
protected:
    void SetUp() override { QGuiApplication::clipboard()->setText(QStringLiteral("earlier text")); }

    static QStringList formats() {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QStringList list = data ? data->formats() : QStringList();
        list.sort();
        return list;
    }
    static QImage decoded(const QString& format, const char* imageFormat) {
        return QImage::fromData(QGuiApplication::clipboard()->mimeData()->data(format), imageFormat);
    }

    // 3 x 2 pixels, each its own colour.
    static QImage smallImage() {
        QImage image(3, 2, QImage::Format_RGB32);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x)
                image.setPixel(x, y, qRgb(40 * x, 100 * y, 200));
        }
        return image;
    }
};

TEST_F(ClipboardServiceTest, AnImageReplacesTheClipboardAsExactlyPngAndTiff) {
    ASSERT_TRUE(ClipboardService::copyImage(smallImage()));

    EXPECT_EQ(formats(), (QStringList{"image/png", "image/tiff"}));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasText());
    for (const auto& [format, reader] : {std::pair{"image/png", "PNG"}, std::pair{"image/tiff", "TIFF"}}) {
        SCOPED_TRACE(format);
        const QImage image = decoded(format, reader);
        ASSERT_EQ(image.size(), QSize(3, 2));
        EXPECT_EQ(image.pixel(2, 1), qRgb(80, 100, 200));
    }
}

TEST_F(ClipboardServiceTest, AFailedPngLeavesTheTiffAlone) {
    const bool wrote = ClipboardService::copyImage(
        smallImage(), [](const QImage&) -> QByteArray { throw ImageExportError::failedToFinalizeImage(); });
    EXPECT_TRUE(wrote);
    EXPECT_EQ(formats(), QStringList{"image/tiff"});
    EXPECT_EQ(decoded("image/tiff", "TIFF").size(), QSize(3, 2));
}

TEST_F(ClipboardServiceTest, NothingToWriteStillClearsTheClipboard) {
    EXPECT_FALSE(ClipboardService::copyImage(QImage()));
    EXPECT_TRUE(formats().isEmpty());
}

} // namespace
} // namespace vantorell
