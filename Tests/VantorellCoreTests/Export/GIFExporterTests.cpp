#include "VantorellCore/Export/GIFExporter.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace vantorell {
namespace {

// A GIF read back with giflib, each frame also drawn over the ones before it as a viewer shows it.
struct DecodedFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    GraphicsControlBlock control{};
    bool hasLocalColorMap = false;
    QImage shown;
};

struct DecodedGIF {
    QByteArray signature;
    int screenWidth = 0;
    int screenHeight = 0;
    bool hasGlobalColorMap = false;
    std::optional<int> loopCount;
    std::vector<DecodedFrame> frames;
};

struct Reader {
    QByteArray bytes;
    qsizetype position = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<Reader*>(gif->UserData);
    const qsizetype available = std::min<qsizetype>(length, reader->bytes.size() - reader->position);
    std::memcpy(buffer, reader->bytes.constData() + reader->position, size_t(available));
    reader->position += available;
    return int(available);
}

std::optional<int> netscapeLoopCount(const ExtensionBlock* blocks, int count) {
    for (int i = 0; i + 1 < count; ++i) {
        const ExtensionBlock& block = blocks[i];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
            const ExtensionBlock& data = blocks[i + 1];
            if (data.ByteCount == 3 && data.Bytes[0] == 1)
                return data.Bytes[1] | (data.Bytes[2] << 8);
        }
    }
    return std::nullopt;
}

DecodedGIF decodeGIF(const QByteArray& bytes) {
    Reader reader{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpen(&reader, readFromMemory, &error),
                                                             [](GifFileType* g) {
                                                                 int ignored = 0;
                                                                 DGifCloseFile(g, &ignored);
                                                             });
    if (!gif) {
        ADD_FAILURE() << "DGifOpen failed: " << error;
        return {};
    }
    if (DGifSlurp(gif.get()) != GIF_OK) {
        ADD_FAILURE() << "DGifSlurp failed: " << gif->Error;
        return {};
    }
    DecodedGIF decoded;
    decoded.signature = bytes.left(6);
    decoded.screenWidth = gif->SWidth;
    decoded.screenHeight = gif->SHeight;
    decoded.hasGlobalColorMap = gif->SColorMap != nullptr;
    if (gif->ImageCount > 0)
        decoded.loopCount =
            netscapeLoopCount(gif->SavedImages[0].ExtensionBlocks, gif->SavedImages[0].ExtensionBlockCount);

    QImage canvas(gif->SWidth, gif->SHeight, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        DecodedFrame frame;
        frame.left = image.ImageDesc.Left;
        frame.top = image.ImageDesc.Top;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        frame.hasLocalColorMap = image.ImageDesc.ColorMap != nullptr;
        frame.control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif.get(), i, &frame.control);
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                const int index = image.RasterBits[y * frame.width + x];
                if (index == frame.control.TransparentColor)
                    continue;
                const GifColorType& color = map->Colors[index];
                canvas.setPixel(frame.left + x, frame.top + y, qRgb(color.Red, color.Green, color.Blue));
            }
        }
        frame.shown = canvas.copy();
        decoded.frames.push_back(std::move(frame));
    }
    return decoded;
}

QImage solidFrame(QSize size, QColor color, QImage::Format format = QImage::Format_RGB32) {
    QImage image(size, format);
    image.fill(color);
    return image;
}

// The largest channel difference between two images of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb p = first.pixel(x, y);
            const QRgb q = second.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// A small window-like scene: a title bar, a few text lines scrolled by `offset` and a square that
// moves across, drawn in a handful of flat colours so the quantiser can keep each one exact.
QImage sceneFrame(int offset) {
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    QPainter painter(&image);
    painter.fillRect(0, 0, 160, 14, QColor(40, 44, 52));
    painter.fillRect(10 + offset * 6, 60, 12, 12, QColor(220, 50, 47));
    painter.fillRect(0, 20 + offset, 120, 6, QColor(38, 139, 210));
    painter.fillRect(0, 32 + offset, 90, 6, QColor(133, 153, 0));
    return image;
}

TEST(GIFExporterTest, DelayIsClampedAndStoredInCentisecondsOnEveryFrame) {
    struct Case {
        double seconds;
        int centiseconds;
    };
    const Case cases[] = {{0.01, 2}, {5.0, 200}, {0.1, 10}, {0.0833, 8}, {0.02, 2}, {2.0, 200}};
    const QList<QImage> frames = {solidFrame({8, 8}, Qt::red), solidFrame({8, 8}, Qt::blue),
                                  solidFrame({8, 8}, Qt::blue)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const DecodedGIF gif = decodeGIF(GIFExporter::encode(frames, c.seconds, 0, 1100));
        ASSERT_EQ(gif.frames.size(), 3u);
        for (const DecodedFrame& frame : gif.frames)
            EXPECT_EQ(frame.control.DelayTime, c.centiseconds);
    }
}

TEST(GIFExporterTest, WritesGIF89aWithLoopExtensionAndGlobalColorTable) {
    struct Case {
        int loopCount;
        int stored;
    };
    const Case cases[] = {{-3, 0}, {0, 0}, {5, 5}, {70000, 65535}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loopCount);
        const DecodedGIF gif =
            decodeGIF(GIFExporter::encode({solidFrame({4, 4}, Qt::green)}, 0.1, c.loopCount, 0));
        EXPECT_EQ(gif.signature, "GIF89a");
        EXPECT_TRUE(gif.hasGlobalColorMap);
        EXPECT_EQ(gif.loopCount, c.stored);
    }
}

TEST(GIFExporterTest, FramesKeepTheirOrderAndLookLikeTheirSources) {
    QList<QImage> frames;
    for (int i = 0; i < 6; ++i)
        frames.append(sceneFrame(i));
    frames.append(sceneFrame(5)); // unchanged: the frame must still be there with its delay
    frames.append(solidFrame({160, 90}, QColor(38, 139, 210)));
    frames.append(sceneFrame(0));

    const DecodedGIF gif = decodeGIF(GIFExporter::encode(frames, 0.1, 0, 1100));

    EXPECT_EQ(gif.screenWidth, 160);
    EXPECT_EQ(gif.screenHeight, 90);
    ASSERT_EQ(gif.frames.size(), size_t(frames.size()));
    for (size_t i = 0; i < gif.frames.size(); ++i) {
        SCOPED_TRACE(i);
        const DecodedFrame& frame = gif.frames[i];
        EXPECT_EQ(frame.control.DisposalMode, DISPOSE_DO_NOT);
        EXPECT_EQ(frame.control.DelayTime, 10);
        EXPECT_FALSE(frame.hasLocalColorMap);
        EXPECT_LE(largestDifference(frame.shown, frames[qsizetype(i)]), 3);
    }
    // The first frame stands alone; later ones may send only what changed.
    EXPECT_EQ(gif.frames[0].control.TransparentColor, NO_TRANSPARENT_COLOR);
    EXPECT_EQ(gif.frames[0].width, 160);
    EXPECT_EQ(gif.frames[0].height, 90);
    EXPECT_LT(gif.frames[1].width * gif.frames[1].height, 160 * 90);
}

TEST(GIFExporterTest, ChannelsKeepTheirOrderAndAlphaIsIgnored) {
    // Half-transparent input is drawn as opaque colour: frames are screen images.
    QImage translucent(6, 6, QImage::Format_ARGB32);
    translucent.fill(QColor(10, 200, 90, 0));
    const QList<QImage> frames = {solidFrame({6, 6}, QColor(250, 20, 60)),
                                  solidFrame({6, 6}, QColor(20, 60, 250)), translucent};

    const DecodedGIF gif = decodeGIF(GIFExporter::encode(frames, 0.1, 0, 0));

    ASSERT_EQ(gif.frames.size(), 3u);
    EXPECT_LE(largestDifference(gif.frames[0].shown, frames[0]), 3);
    EXPECT_LE(largestDifference(gif.frames[1].shown, frames[1]), 3);
    EXPECT_LE(largestDifference(gif.frames[2].shown, solidFrame({6, 6}, QColor(10, 200, 90))), 3);
}

TEST(GIFExporterTest, TextOnManyColoursStaysCloseToTheSource) {
    // Antialiased text over a gradient needs far more than 256 colours: the shared palette and
    // dithering must still keep every frame near its source on average.
    QList<QImage> frames;
    for (int i = 0; i < 4; ++i) {
        QImage image(200, 80, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 200, 80);
        gradient.setColorAt(0, QColor(30, 90, 160));
        gradient.setColorAt(1, QColor(240, 200, 120));
        painter.fillRect(image.rect(), gradient);
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        painter.drawText(QPointF(8, 30 + i * 8), QStringLiteral("Frame %1 of the clip").arg(i));
        frames.append(image);
    }

    const DecodedGIF gif = decodeGIF(GIFExporter::encode(frames, 0.1, 0, 0));

    ASSERT_EQ(gif.frames.size(), 4u);
    for (size_t i = 0; i < gif.frames.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage shown = gif.frames[i].shown;
        const QImage source = frames[qsizetype(i)];
        double total = 0;
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                const QRgb p = shown.pixel(x, y);
                const QRgb q = source.pixel(x, y);
                total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                         std::abs(qBlue(p) - qBlue(q));
            }
        }
        EXPECT_LT(total / (source.width() * source.height() * 3), 4.0);
        EXPECT_FALSE(gif.frames[i].hasLocalColorMap);
    }
}

TEST(GIFExporterTest, MoreColoursThanTheCountKeepsApartAreMergedNotLost) {
    // 102400 distinct colours: far more than the colour count holds apart, so it merges neighbours.
    QImage image(320, 320, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y,
                           qRgb(x & 0xff, y & 0xff, ((x >> 8) << 7) | ((y >> 8) << 6) | ((x ^ y) & 0x3f)));
    }

    const DecodedGIF gif = decodeGIF(GIFExporter::encode({image}, 0.1, 0, 0));

    ASSERT_EQ(gif.frames.size(), 1u);
    double total = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = gif.frames[0].shown.pixel(x, y);
            const QRgb q = image.pixel(x, y);
            total +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    EXPECT_LT(total / (320.0 * 320.0 * 3), 14.0);
}

TEST(GIFExporterTest, GradientsAreDitheredSoEveryAreaKeepsItsColour) {
    // A smooth gradient of some 22000 colours, none at the ends of a channel (which no mix of the
    // palette's colours may reach): nearest palette colours alone would lay it out in bands, each
    // area off by up to half a band. Dithered, every small block averages to its source.
    QImage image(256, 128, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(40 + x * 11 / 16, 40 + y * 11 / 8, 96));

    const DecodedGIF gif = decodeGIF(GIFExporter::encode({image}, 0.1, 0, 0));

    ASSERT_EQ(gif.frames.size(), 1u);
    const QImage& shown = gif.frames[0].shown;
    double blockDifferences = 0;
    int blocks = 0;
    for (int top = 0; top < image.height(); top += 8) {
        for (int left = 0; left < image.width(); left += 8) {
            double difference[3] = {0, 0, 0};
            for (int y = top; y < top + 8; ++y) {
                for (int x = left; x < left + 8; ++x) {
                    const QRgb p = shown.pixel(x, y);
                    const QRgb q = image.pixel(x, y);
                    difference[0] += qRed(p) - qRed(q);
                    difference[1] += qGreen(p) - qGreen(q);
                    difference[2] += qBlue(p) - qBlue(q);
                }
            }
            for (const double sum : difference)
                blockDifferences += std::abs(sum) / 64.0;
            blocks += 3;
        }
    }
    EXPECT_LT(blockDifferences / blocks, 0.35);
    EXPECT_LE(largestDifference(shown, image), 48);
}

TEST(GIFExporterTest, LongFramesOfFewColoursComeBackExactly) {
    // 150 colours in runs of random length: the coder's table fills and starts over many times in
    // each frame, and the second frame, moved by a few pixels, is sent as a box with see-through
    // pixels where it looks as before.
    std::vector<QRgb> colours;
    for (int i = 0; i < 150; ++i)
        colours.push_back(qRgb((i * 37) & 0xff, (i * 91 + 40) & 0xff, (i * 53 + 7) & 0xff));
    QImage first(480, 360, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    QRgb colour = colours[0];
    int left = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            if (left-- <= 0) {
                colour = colours[next() % colours.size()];
                left = int(next() % 9);
            }
            first.setPixel(x, y, colour);
        }
    }
    QImage second = first.copy();
    QPainter(&second).drawImage(QPoint(0, 5), first.copy(0, 0, 480, 200));

    const QList<QImage> frames = {first, second, first};
    const DecodedGIF gif = decodeGIF(GIFExporter::encode(frames, 0.1, 0, 0));

    ASSERT_EQ(gif.frames.size(), 3u);
    for (size_t i = 0; i < gif.frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(largestDifference(gif.frames[i].shown, frames[qsizetype(i)]), 2);
    }
    EXPECT_LT(gif.frames[1].height, 360);
}

// A still recording at the edges of what a frame can be: one pixel, a line one pixel wide each
// way, and more colours than the colour table holds. Both frames come back as their source; the
// second, which changed nothing, is sent as one see-through pixel.
TEST(GIFExporterTest, StillFramesAtTheEdgesComeBackAsTheirSource) {
    struct Case {
        const char* name;
        QImage frame;
        int tolerance;
    };
    QImage tall(1, 48, QImage::Format_RGB32);
    QImage wide(48, 1, QImage::Format_RGB32);
    for (int i = 0; i < 48; ++i) {
        const QRgb colour = qRgb((i / 8) * 50, 200 - (i / 8) * 30, 90);
        tall.setPixel(0, i, colour);
        wide.setPixel(i, 0, colour);
    }
    // 256 greys and a red: two of the greys must share an entry, nothing else is lost.
    QImage many(17, 16, QImage::Format_RGB32);
    many.fill(Qt::red);
    for (int i = 0; i < 256; ++i)
        many.setPixel(i % 17, i / 17, qRgb(i, i, i));
    const Case cases[] = {
        {"1x1", solidFrame(QSize(1, 1), QColor(12, 200, 90)), 0},
        {"one pixel wide", tall, 0},
        {"one pixel high", wide, 0},
        {"257 colours", many, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedGIF gif = decodeGIF(GIFExporter::encode({c.frame, c.frame}, 0.1, 0, 0));
        EXPECT_EQ(gif.screenWidth, c.frame.width());
        EXPECT_EQ(gif.screenHeight, c.frame.height());
        ASSERT_EQ(gif.frames.size(), 2u);
        for (const DecodedFrame& frame : gif.frames)
            EXPECT_LE(largestDifference(frame.shown, c.frame), c.tolerance);
        EXPECT_EQ(gif.frames[1].width * gif.frames[1].height, 1);
        EXPECT_NE(gif.frames[1].control.TransparentColor, NO_TRANSPARENT_COLOR);
    }
}

TEST(GIFExporterTest, FramesAreScaledToTheLongestSideEachByItsOwnFactor) {
    struct Case {
        const char* name;
        int maxDimension;
        QList<QSize> sources;
        QList<QSize> expected;
        QSize screen;
    };
    const Case cases[] = {
        {"landscape halves", 1100, {{2200, 1000}}, {{1100, 500}}, {1100, 500}},
        {"fitting frame passes", 1100, {{1100, 700}}, {{1100, 700}}, {1100, 700}},
        {"thin side stays at least 2", 1100, {{1, 3000}}, {{2, 1100}}, {2, 1100}},
        {"zero keeps every size", 0, {{1300, 40}, {30, 1200}}, {{1300, 40}, {30, 1200}}, {1300, 1200}},
        {"negative keeps every size", -5, {{1300, 40}}, {{1300, 40}}, {1300, 40}},
        {"mixed sizes",
         100,
         {{400, 200}, {50, 80}, {90, 300}, {400, 200}},
         {{100, 50}, {50, 80}, {30, 100}, {100, 50}},
         {100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QImage> frames;
        for (int i = 0; i < c.sources.size(); ++i)
            frames.append(solidFrame(c.sources[i], i % 2 ? Qt::darkCyan : Qt::yellow));

        const DecodedGIF gif = decodeGIF(GIFExporter::encode(frames, 0.1, 0, c.maxDimension));

        EXPECT_EQ(QSize(gif.screenWidth, gif.screenHeight), c.screen);
        ASSERT_EQ(gif.frames.size(), size_t(c.expected.size()));
        for (size_t i = 0; i < gif.frames.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(gif.frames[i].left, 0);
            EXPECT_EQ(gif.frames[i].top, 0);
            EXPECT_EQ(QSize(gif.frames[i].width, gif.frames[i].height), c.expected[qsizetype(i)]);
        }
    }
}

TEST(GIFExporterTest, ReportsItsFailuresWithTheirMessages) {
    try {
        GIFExporter::encode({}, 0.1, 0, 1100);
        FAIL() << "an empty list must not encode";
    } catch (const GIFExportError& error) {
        EXPECT_EQ(error.kind(), GIFExportError::Kind::noFrames);
        EXPECT_EQ(error.message(), "No frames available for GIF export.");
    }
    // A GIF side is 16 bits: a wider frame cannot be written.
    try {
        GIFExporter::encode({solidFrame({65536, 1}, Qt::gray)}, 0.1, 0, 0);
        FAIL() << "a side beyond 65535 must not encode";
    } catch (const GIFExportError& error) {
        EXPECT_EQ(error.kind(), GIFExportError::Kind::failedToFinalizeGIF);
        EXPECT_EQ(error.message(), "Failed to finalize animated GIF data.");
    }
    // The same frame scaled down fits.
    EXPECT_EQ(decodeGIF(GIFExporter::encode({solidFrame({65536, 1}, Qt::gray)}, 0.1, 0, 1100)).frames.size(),
              1u);
    EXPECT_EQ(GIFExportError(GIFExportError::Kind::failedToCreateDestination).message(),
              "Could not initialize GIF encoder.");
}

class GIFExporterSaveTest : public ::testing::Test {
protected:
    const QDateTime date{QDate(2025, 3, 7), QTime(14, 25, 9)};
    const QList<QImage> frames{solidFrame({2200, 1000}, Qt::red), solidFrame({2200, 1000}, Qt::blue)};
    QTemporaryDir temporary;

    QString path(const QString& name) const { return temporary.filePath(name); }

    QStringList entries(const QString& folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

TEST_F(GIFExporterSaveTest, NamesFollowTheCaptureRule) {
    EXPECT_EQ(GIFExporter::defaultGIFFilename(QStringLiteral("Vantorell-Clip"), date),
              "Vantorell-Clip-2025-03-07-142509.gif");
    EXPECT_EQ(GIFExporter::defaultGIFFilename(QStringLiteral("Clip"),
                                              QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59))),
              "Clip-2025-12-31-235959.gif");
}

TEST_F(GIFExporterSaveTest, SavesInTheSameSecondGetTheNextFreeNameAndCreateTheFolder) {
    const QString folder = path(QStringLiteral("Desktop/Vantorell"));

    const QUrl first = GIFExporter::save(frames, QUrl::fromLocalFile(folder), 0.1, 1100, date);
    const QUrl second =
        GIFExporter::save(frames, QUrl::fromLocalFile(folder + QLatin1Char('/')), 0.1, 1100, date);

    EXPECT_EQ(first.toLocalFile(), folder + "/Vantorell-Clip-2025-03-07-142509.gif");
    EXPECT_EQ(second.toLocalFile(), folder + "/Vantorell-Clip-2025-03-07-142509-1.gif");
    EXPECT_EQ(entries(folder), QStringList({"Vantorell-Clip-2025-03-07-142509-1.gif",
                                            "Vantorell-Clip-2025-03-07-142509.gif"}));
    QFile written(second.toLocalFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const DecodedGIF gif = decodeGIF(written.readAll());
    EXPECT_EQ(gif.loopCount, 0);
    ASSERT_EQ(gif.frames.size(), 2u);
    EXPECT_EQ(QSize(gif.frames[1].width, gif.frames[1].height), QSize(1100, 500));
}

TEST_F(GIFExporterSaveTest, FileSystemFailuresArriveAsTheSystemsOwnError) {
    const QString file = path(QStringLiteral("occupied"));
    {
        QFile occupant(file);
        ASSERT_TRUE(occupant.open(QIODevice::WriteOnly));
        occupant.write("keep me");
    }
    struct Case {
        const char* name;
        QString folder;
    };
    const Case cases[] = {
        {"a file where the folder should be", file},
        {"a file where a parent folder should be", file + "/Clips"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            GIFExporter::save(frames, QUrl::fromLocalFile(c.folder), 0.1, 1100, date);
            FAIL() << "the save must fail";
        } catch (const GIFExportError&) {
            FAIL() << "a file system failure is not an encoder failure";
        } catch (const SystemError& error) {
            EXPECT_EQ(error.code(), ENOTDIR);
            EXPECT_TRUE(error.message().contains(c.folder)) << error.message().toStdString();
        }
    }
    QFile occupant(file);
    ASSERT_TRUE(occupant.open(QIODevice::ReadOnly));
    EXPECT_EQ(occupant.readAll(), "keep me");
    EXPECT_EQ(entries(temporary.path()), QStringList({"occupied"}));
}

TEST_F(GIFExporterSaveTest, AnEncoderFailureWritesNothing) {
    const QString folder = path(QStringLiteral("Clips"));
    try {
        GIFExporter::save({}, QUrl::fromLocalFile(folder), 0.1, 1100, date);
        FAIL() << "an empty recording must not be saved";
    } catch (const GIFExportError& error) {
        EXPECT_EQ(error.kind(), GIFExportError::Kind::noFrames);
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(entries(folder).isEmpty());
}

} // namespace
} // namespace vantorell
