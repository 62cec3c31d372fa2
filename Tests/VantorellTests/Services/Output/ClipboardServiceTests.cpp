#include "Vantorell/Services/Output/ClipboardService.h"

#include "VantorellCore/Export/ImageExportError.h"
#include "VantorellCore/Export/ImageExporter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

#include <atomic>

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

// Copying makes no bytes on the GUI thread: the PNG is encoded once, on a worker or while a paste
// waits for it, and every paste is served that encoding.
TEST_F(ClipboardServiceTest, ThePngIsEncodedOnceAfterTheCopyForEveryPaste) {
    QThread* const gui = QThread::currentThread();
    std::atomic<int> encodings = 0;
    std::atomic<bool> copying = false;
    std::atomic<bool> encodedWhileCopying = false;
    copying = true;
    ASSERT_TRUE(ClipboardService::copyImage(smallImage(), [&](const QImage& image) {
        ++encodings;
        if (copying && QThread::currentThread() == gui)
            encodedWhileCopying = true;
        return ImageExporter::encode(image, ExportFormat::png, ImageExporter::saveQuality);
    }));
    copying = false;

    const QByteArray first = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png"));
    const QByteArray second = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png"));
    EXPECT_FALSE(encodedWhileCopying);
    EXPECT_EQ(encodings.load(), 1);
    EXPECT_EQ(first, ImageExporter::encode(smallImage(), ExportFormat::png, ImageExporter::saveQuality));
    EXPECT_EQ(second, first);
    EXPECT_EQ(formats(), (QStringList{"image/png", "image/tiff"}));
}

} // namespace
} // namespace vantorell
