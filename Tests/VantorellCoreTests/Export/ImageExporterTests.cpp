#include "VantorellCore/Export/ImageExporter.h"
#include "VantorellCore/Export/RecordingFilename.h"

#include "VantorellCore/Support/UserFacingError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace vantorell {
namespace {

QImage makeScreenshotLikeImage(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(QColor(250, 247, 241));
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, 0);
    gradient.setColorAt(0, QColor(212, 160, 36));
    gradient.setColorAt(1, QColor(33, 29, 24));
    painter.fillRect(0, 0, width, height / 4, gradient);
    painter.setPen(Qt::black);
    painter.drawText(QRect(4, height / 4, width - 8, height / 2), Qt::TextWordWrap,
                     QStringLiteral("Build 42 passed"));
    return image;
}

QImage decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QDateTime localMoment(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

TEST(ExportFormatTest, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(exportFormatFromRawValue(u"png"), ExportFormat::png);
    EXPECT_EQ(exportFormatFromRawValue(u"jpg"), ExportFormat::jpg);
    for (const char16_t* text : {u"PNG", u"jpeg", u"", u"gif", u" png"})
        EXPECT_EQ(exportFormatFromRawValue(text), std::nullopt);
    EXPECT_EQ(fileExtension(ExportFormat::jpg), QStringLiteral("jpg"));
    EXPECT_EQ(mimeType(ExportFormat::jpg), QStringLiteral("image/jpeg"));
}

TEST(ImageExporterEncodeTest, PngKeepsEveryPixelOpaqueOrTranslucent) {
    for (QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888}) {
        SCOPED_TRACE(static_cast<int>(format));
        QImage image = makeScreenshotLikeImage(67, 31, format);
        const QByteArray bytes = ImageExporter::encode(image, ExportFormat::png, 0.92);
        ASSERT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage back = decode(bytes);
        ASSERT_EQ(back.size(), image.size());
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image.convertToFormat(QImage::Format_RGB32));
        EXPECT_FALSE(back.hasAlphaChannel());
    }

    QImage translucent(5, 4, QImage::Format_ARGB32);
    translucent.fill(qRgba(10, 200, 30, 128));
    translucent.setPixel(0, 0, qRgba(255, 0, 0, 0));
    const QImage back = decode(ImageExporter::encode(translucent, ExportFormat::png, 0.92));
    ASSERT_TRUE(back.hasAlphaChannel());
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              translucent.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST(ImageExporterEncodeTest, JpegQualityIsClampedAndPngIgnoresIt) {
    const QImage image = makeScreenshotLikeImage(160, 90);
    auto jpeg = [&](double q) { return ImageExporter::encode(image, ExportFormat::jpg, q); };
    EXPECT_EQ(jpeg(0.05), jpeg(0.1));
    EXPECT_EQ(jpeg(1.5), jpeg(1.0));
    EXPECT_NE(jpeg(0.92), jpeg(0.1));
    EXPECT_NE(jpeg(0.92), jpeg(1.0));
    EXPECT_TRUE(jpeg(0.92).startsWith("\xff\xd8"));
    EXPECT_EQ(ImageExporter::encode(image, ExportFormat::png, 0.1),
              ImageExporter::encode(image, ExportFormat::png, 1.0));
}

TEST(ImageExporterEncodeTest, JpegShowsClearAndTranslucentPixelsOverWhite) {
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                                  QImage::Format_RGBA8888, QImage::Format_RGBA64}) {
        SCOPED_TRACE(static_cast<int>(format));
        // A card on a clear frame with a soft black shadow, as a transparent backdrop gives.
        QImage image(60, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int x = 10; x < 50; ++x) {
            image.setPixel(x, 30, qRgba(0, 0, 0, 64));
            for (int y = 10; y < 30; ++y)
                image.setPixel(x, y, qRgb(20, 90, 200));
        }
        const QImage back =
            decode(ImageExporter::encode(image.convertToFormat(format), ExportFormat::jpg, 1.0));
        ASSERT_EQ(back.size(), image.size());
        for (const QPoint clear : {QPoint(2, 2), QPoint(57, 37), QPoint(30, 36)}) {
            const QRgb pixel = back.pixel(clear);
            EXPECT_GE(std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}), 245)
                << clear.x() << "," << clear.y();
        }
        // A quarter-black shadow over white.
        EXPECT_NEAR(qGreen(back.pixel(30, 30)), 191, 12);
        EXPECT_NEAR(qBlue(back.pixel(30, 20)), 200, 8);
    }
}

TEST(ImageExporterEncodeTest, AnEmptyImageFailsToEncode) {
    for (ExportFormat format : {ExportFormat::png, ExportFormat::jpg}) {
        try {
            ImageExporter::encode(QImage(), format, 0.92);
            ADD_FAILURE() << "no error";
        } catch (const ImageExportError& error) {
            EXPECT_EQ(error.kind(), ImageExportError::Kind::failedToFinalizeImage);
            EXPECT_EQ(error.message(), QStringLiteral("Failed to encode image bytes."));
        }
    }
}

TEST(ImageExporterNameTest, NamesUseLocalTimeWithTheFixedPatternWhateverTheLocale) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(ImageExporter::defaultFilename(QStringLiteral("Vantorell"), ExportFormat::png,
                                             localMoment(2025, 3, 7, 14, 25, 9)),
              QStringLiteral("Vantorell-2025-03-07-142509.png"));
    EXPECT_EQ(ImageExporter::defaultFilename(QStringLiteral("Vantorell"), ExportFormat::jpg,
                                             localMoment(2025, 12, 31, 23, 59, 59)),
              QStringLiteral("Vantorell-2025-12-31-235959.jpg"));
    EXPECT_EQ(ImageExporter::defaultVideoFilename(QStringLiteral("Vantorell-Recording"),
                                                  localMoment(2025, 1, 2, 3, 4, 5)),
              QStringLiteral("Vantorell-Recording-2025-01-02-030405.mp4"));
    QLocale::setDefault(previous);

    // A moment given in another zone is written in the process's local time.
    const QDateTime utc(QDate(2025, 6, 1), QTime(12, 0, 0), QTimeZone::utc());
    EXPECT_EQ(ImageExporter::captureStem(QStringLiteral("Vantorell"), utc),
              QStringLiteral("Vantorell-") + utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
}

TEST(ImageExporterNameTest, OnlyTheNamesRecordingsClaimAreTakenForRecordings) {
    const QString claimed = ImageExporter::recordingFilename(localMoment(2025, 1, 2, 3, 4, 5));
    EXPECT_EQ(claimed, QStringLiteral("Vantorell-Recording-2025-01-02-030405.mp4"));
    const struct {
        QString name;
        bool recording;
    } cases[] = {
        {claimed, true},
        {QStringLiteral("Vantorell-Recording-2025-01-02-030405-2.mp4"), true},
        {QStringLiteral("Screencast-2025-01-02-030405.mp4"), false},
        {QStringLiteral("My Vantorell-Recording-2025-01-02-030405.mp4"), false},
        {QStringLiteral("Vantorell-Recording-2025-01-02-030405.gif"), false},
        {QStringLiteral("Vantorell-Recording-2025-01-02.mp4"), false},
        {QStringLiteral("notes.mp4"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isRecordingFilename(c.name), c.recording) << c.name.toStdString();
}

class ImageExporterSaveTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    const QDateTime moment = localMoment(2025, 3, 7, 14, 25, 9);
    const QImage image = makeScreenshotLikeImage(40, 20);

    QString save(const QString& folder, ExportFormat format = ExportFormat::png) {
        return ImageExporter::save(image, QUrl::fromLocalFile(folder), format, QStringLiteral("Vantorell"),
                                   moment)
            .toLocalFile();
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(ImageExporterSaveTest, CreatesMissingFoldersAndTakesSuffixesInOrder) {
    const QString folder = root.path() + QStringLiteral("/a/b/Vantorell");
    EXPECT_EQ(save(folder), folder + QStringLiteral("/Vantorell-2025-03-07-142509.png"));
    EXPECT_EQ(save(folder), folder + QStringLiteral("/Vantorell-2025-03-07-142509-1.png"));
    EXPECT_EQ(save(folder, ExportFormat::jpg), folder + QStringLiteral("/Vantorell-2025-03-07-142509.jpg"));
    EXPECT_EQ(save(folder), folder + QStringLiteral("/Vantorell-2025-03-07-142509-2.png"));
    EXPECT_EQ(decode(readFile(folder + QStringLiteral("/Vantorell-2025-03-07-142509-2.png"))).size(),
              image.size());
    // Nothing half-written or temporary is left beside the files.
    EXPECT_EQ(entries(folder).size(), 4);
}

TEST_F(ImageExporterSaveTest, EveryKindOfEntryAtACandidateNameIsTakenAndLeftAlone) {
    const QString folder = root.path();
    const QString base = folder + QStringLiteral("/Vantorell-2025-03-07-142509.png");
    const QString first = folder + QStringLiteral("/Vantorell-2025-03-07-142509-1.png");
    const QString second = folder + QStringLiteral("/Vantorell-2025-03-07-142509-2.png");
    const QString target = folder + QStringLiteral("/link-target");

    writeFile(base, "somebody else's file");
    ASSERT_TRUE(QDir().mkdir(first));
    ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), second.toLocal8Bit().constData()), 0);

    EXPECT_EQ(save(folder), folder + QStringLiteral("/Vantorell-2025-03-07-142509-3.png"));
    EXPECT_EQ(readFile(base), QByteArray("somebody else's file"));
    EXPECT_TRUE(QFileInfo(first).isDir());
    EXPECT_FALSE(QFileInfo::exists(target)) << "the dangling link was followed";
}

TEST_F(ImageExporterSaveTest, AGapBeforeTheFirstSuffixIsFilledFirst) {
    writeFile(root.path() + QStringLiteral("/Vantorell-2025-03-07-142509-1.png"), "x");
    EXPECT_EQ(save(root.path()), root.path() + QStringLiteral("/Vantorell-2025-03-07-142509.png"));
}

TEST_F(ImageExporterSaveTest, AFileInTheFolderPlaceGivesTheSystemError) {
    const QString occupied = root.path() + QStringLiteral("/occupied");
    writeFile(occupied, "x");
    EXPECT_THROW(save(occupied), SystemError);
    EXPECT_EQ(readFile(occupied), QByteArray("x"));

    const QString below = occupied + QStringLiteral("/Shots");
    try {
        save(below);
        ADD_FAILURE() << "no error";
    } catch (const ImageExportError& error) {
        EXPECT_EQ(error.kind(), ImageExportError::Kind::failedToCreateDirectory);
        EXPECT_EQ(error.message(),
                  QStringLiteral("Could not create save folder at ") + below + QStringLiteral("."));
    }
}

TEST_F(ImageExporterSaveTest, AnEncodingFailureWritesNothing) {
    EXPECT_THROW(ImageExporter::save(QImage(), QUrl::fromLocalFile(root.path()), ExportFormat::png,
                                     QStringLiteral("Vantorell"), moment),
                 ImageExportError);
    EXPECT_TRUE(entries(root.path()).isEmpty());
}

} // namespace
} // namespace vantorell
