#include "VantorellCore/Export/GIFExporter.h"

#include "VantorellCore/Export/ImageExporter.h"
#include "VantorellCore/Export/UniqueFileWriter.h"
#include "VantorellCore/Support/Rounding.h"

#include <QFile>

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <sys/stat.h>

namespace vantorell {

GIFExportError::GIFExportError(Kind kind) : UserFacingError(messageFor(kind)), kind_(kind) {}

QString GIFExportError::messageFor(Kind kind) {
    switch (kind) {
    case Kind::noFrames:
        return QStringLiteral("No frames available for GIF export.");
    case Kind::failedToCreateDestination:
        return QStringLiteral("Could not initialize GIF encoder.");
    case Kind::failedToFinalizeGIF:
        return QStringLiteral("Failed to finalize animated GIF data.");
    }
    return {};
}

namespace {

using Kind = GIFExportError::Kind;

constexpr int kMaxGIFSide = 65535;
// One of the 256 slots stays free for the transparent index that marks the pixels a frame leaves
// as the previous one showed them.
constexpr int kMaxPaletteColors = 255;

struct LiqAttrFree {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct LiqHistogramFree {
    void operator()(liq_histogram* histogram) const { liq_histogram_destroy(histogram); }
};
struct LiqImageFree {
    void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct LiqResultFree {
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};
struct GifFileClose {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
struct ColorMapFree {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

using LiqAttr = std::unique_ptr<liq_attr, LiqAttrFree>;
using LiqHistogram = std::unique_ptr<liq_histogram, LiqHistogramFree>;
using LiqImage = std::unique_ptr<liq_image, LiqImageFree>;
using LiqResult = std::unique_ptr<liq_result, LiqResultFree>;
using GifFile = std::unique_ptr<GifFileType, GifFileClose>;
using ColorMap = std::unique_ptr<ColorMapObject, ColorMapFree>;

[[noreturn]] void fail(Kind kind) {
    throw GIFExportError(kind);
}

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
};

Area wholeOf(const QImage& image) {
    return {0, 0, image.width(), image.height()};
}

// The box around every pixel that differs between two frames of the same size.
Area changedArea(const QImage& previous, const QImage& current) {
    const int width = current.width();
    const int height = current.height();
    const size_t rowBytes = size_t(width) * 4;
    const auto rowDiffers = [&](int y) {
        return std::memcmp(previous.constScanLine(y), current.constScanLine(y), rowBytes) != 0;
    };
    int top = 0;
    while (top < height && !rowDiffers(top))
        ++top;
    if (top == height)
        return {};
    int bottom = height - 1;
    while (!rowDiffers(bottom))
        --bottom;
    int left = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const auto* before = reinterpret_cast<const quint32*>(previous.constScanLine(y));
        const auto* after = reinterpret_cast<const quint32*>(current.constScanLine(y));
        int x = 0;
        while (x < left && before[x] == after[x])
            ++x;
        left = x;
        x = width - 1;
        while (x > right && before[x] == after[x])
            --x;
        right = x;
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// A quantiser view of `area` in an RGBX frame. liq only reads through the row pointers, which must
// outlive the image.
LiqImage quantiserImage(liq_attr* attr, const QImage& frame, const Area& area, std::vector<void*>& rows) {
    rows.resize(size_t(area.height));
    for (int y = 0; y < area.height; ++y)
        rows[size_t(y)] = const_cast<uchar*>(frame.constScanLine(area.y + y)) + size_t(area.x) * 4;
    return LiqImage(liq_image_create_rgba_rows(attr, rows.data(), area.width, area.height, 0.0));
}

bool samePalette(const liq_palette& a, const liq_palette& b) {
    if (a.count != b.count)
        return false;
    for (unsigned i = 0; i < a.count; ++i) {
        const liq_color& x = a.entries[i];
        const liq_color& y = b.entries[i];
        if (x.r != y.r || x.g != y.g || x.b != y.b || x.a != y.a)
            return false;
    }
    return true;
}

// A GIF colour table holding the palette and room for the transparent index just after it.
ColorMap colorMapOf(const liq_palette& palette) {
    int size = 2;
    while (size < int(palette.count) + 1 && size < 256)
        size *= 2;
    std::array<GifColorType, 256> colors{};
    for (unsigned i = 0; i < palette.count; ++i)
        colors[i] = {palette.entries[i].r, palette.entries[i].g, palette.entries[i].b};
    return ColorMap(GifMakeMapObject(size, colors.data()));
}

struct Output {
    QByteArray bytes;
    bool failed = false;
};

int appendToOutput(GifFileType* gif, const GifByteType* data, int length) {
    auto* output = static_cast<Output*>(gif->UserData);
    try {
        output->bytes.append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        output->failed = true;
        return 0;
    }
    return length;
}

bool putLoopExtension(GifFileType* gif, int loopCount) {
    static constexpr char kApplication[] = "NETSCAPE2.0";
    const GifByteType loop[3] = {1, GifByteType(loopCount & 0xff), GifByteType((loopCount >> 8) & 0xff)};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
           EGifPutExtensionBlock(gif, 11, kApplication) != GIF_ERROR &&
           EGifPutExtensionBlock(gif, 3, loop) != GIF_ERROR && EGifPutExtensionTrailer(gif) != GIF_ERROR;
}

// Every frame is drawn over what the previous ones left, so unchanged pixels can stay transparent.
bool putFrame(GifFileType* gif, const Area& area, int delayCentiseconds, int transparentIndex,
              const ColorMapObject* localMap, GifByteType* pixels) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delayCentiseconds;
    control.TransparentColor = transparentIndex;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR)
        return false;
    if (EGifPutImageDesc(gif, area.x, area.y, area.width, area.height, false, localMap) == GIF_ERROR)
        return false;
    for (int y = 0; y < area.height; ++y) {
        if (EGifPutLine(gif, pixels + size_t(y) * size_t(area.width), area.width) == GIF_ERROR)
            return false;
    }
    return true;
}

// Like `mkdir -p`, but the system's own error reaches the user when a folder cannot be made. Anything
// already at the path, even a file or a dangling link, is left for the write to report.
void createFolderIfMissing(const QString& folderPath) {
    const QByteArray path = QFile::encodeName(folderPath);
    struct stat info {};
    if (path.isEmpty() || ::lstat(path.constData(), &info) == 0)
        return;
    for (qsizetype end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/')
            continue;
        if (::mkdir(path.left(end).constData(), 0777) != 0 && errno != EEXIST)
            throw SystemError::fromErrno(errno, folderPath);
    }
}

} // namespace

QUrl GIFExporter::save(const QList<QImage>& frames, const QUrl& folder, double frameDelay, int maxDimension,
                       const QDateTime& date) {
    QString folderPath = folder.toLocalFile();
    while (folderPath.size() > 1 && folderPath.endsWith(QLatin1Char('/')))
        folderPath.chop(1);
    createFolderIfMissing(folderPath);
    const QByteArray bytes = encode(frames, frameDelay, 0, maxDimension);
    return QUrl::fromLocalFile(UniqueFileWriter::write(
        bytes, folderPath, ImageExporter::captureStem(QStringLiteral("Vantorell-Clip"), date),
        QStringLiteral("gif")));
}

QString GIFExporter::defaultGIFFilename(const QString& prefix, const QDateTime& date) {
    return ImageExporter::captureStem(prefix, date) + QStringLiteral(".gif");
}

QByteArray GIFExporter::encode(const QList<QImage>& frames, double frameDelay, int loopCount,
                               int maxDimension) {
    if (frames.isEmpty())
        fail(Kind::noFrames);

    LiqAttr attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), kMaxPaletteColors) != LIQ_OK)
        fail(Kind::failedToCreateDestination);
    LiqHistogram histogram(liq_histogram_create(attr.get()));
    if (!histogram)
        fail(Kind::failedToCreateDestination);
    Output output;
    int gifError = 0;
    GifFile gif(EGifOpen(&output, appendToOutput, &gifError));
    if (!gif)
        fail(Kind::failedToCreateDestination);

    const int delay = roundedToInt(std::clamp(frameDelay, 0.02, 2.0) * 100.0, 2, 200, 2);
    const int loops = std::clamp(loopCount, 0, 0xffff);

    // Frames are opaque screen images: RGBX keeps liq's R,G,B,A byte order with alpha forced to 255.
    // Only the frame at hand and the one before it are held converted, so memory does not grow with
    // the number of frames; the price is scaling and converting every frame twice.
    const auto prepared = [maxDimension](const QImage& frame) {
        QImage image = scaleIfNeeded(frame, maxDimension).convertToFormat(QImage::Format_RGBX8888);
        if (image.isNull())
            fail(Kind::failedToFinalizeGIF);
        return image;
    };

    // The palette: every pixel of the first frame and of each later frame's changed area, so that a
    // still background counts once rather than once per frame.
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<void*> rows;
    QImage previous;
    for (const QImage& frame : frames) {
        QImage current = prepared(frame);
        if (current.width() > kMaxGIFSide || current.height() > kMaxGIFSide)
            fail(Kind::failedToFinalizeGIF);
        screenWidth = std::max(screenWidth, current.width());
        screenHeight = std::max(screenHeight, current.height());
        const Area area =
            current.size() == previous.size() ? changedArea(previous, current) : wholeOf(current);
        if (!area.isEmpty()) {
            LiqImage image = quantiserImage(attr.get(), current, area, rows);
            if (!image || liq_histogram_add_image(histogram.get(), attr.get(), image.get()) != LIQ_OK)
                fail(Kind::failedToFinalizeGIF);
        }
        previous = std::move(current);
    }
    previous = QImage();

    liq_result* quantized = nullptr;
    if (liq_histogram_quantize(histogram.get(), attr.get(), &quantized) != LIQ_OK || !quantized)
        fail(Kind::failedToFinalizeGIF);
    LiqResult result(quantized);
    histogram.reset();
    liq_set_dithering_level(result.get(), 1.0f);
    const liq_palette globalPalette = *liq_get_palette(result.get());

    EGifSetGifVersion(gif.get(), true);
    {
        ColorMap globalMap = colorMapOf(globalPalette);
        if (!globalMap ||
            EGifPutScreenDesc(gif.get(), screenWidth, screenHeight, 8, 0, globalMap.get()) == GIF_ERROR ||
            !putLoopExtension(gif.get(), loops))
            fail(Kind::failedToFinalizeGIF);
    }

    // What the viewer shows after each frame, as palette indices: a changed pixel whose new index is
    // already on screen need not be sent again.
    std::vector<GifByteType> shown(size_t(screenWidth) * size_t(screenHeight), 0);
    bool shownMatchesGlobalPalette = true;
    std::vector<GifByteType> indices;
    for (const QImage& frame : frames) {
        QImage current = prepared(frame);
        const bool followsSameSize = current.size() == previous.size();
        const Area area = followsSameSize ? changedArea(previous, current) : wholeOf(current);

        if (area.isEmpty()) {
            // Nothing moved: one transparent pixel still carries the frame's delay.
            GifByteType pixel = GifByteType(globalPalette.count);
            if (!putFrame(gif.get(), {0, 0, 1, 1}, delay, pixel, nullptr, &pixel))
                fail(Kind::failedToFinalizeGIF);
            previous = std::move(current);
            continue;
        }

        indices.resize(size_t(area.width) * size_t(area.height));
        LiqImage image = quantiserImage(attr.get(), current, area, rows);
        if (!image ||
            liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) != LIQ_OK)
            fail(Kind::failedToFinalizeGIF);
        image.reset();

        // The remapping may refine the palette; a frame drawn with other colours carries its own table.
        const liq_palette& palette = *liq_get_palette(result.get());
        ColorMap localMap;
        if (!samePalette(palette, globalPalette)) {
            localMap = colorMapOf(palette);
            if (!localMap)
                fail(Kind::failedToFinalizeGIF);
            shownMatchesGlobalPalette = false;
        }
        const bool canSkipPixels = followsSameSize && palette.count < 256;
        const GifByteType transparent = GifByteType(palette.count);
        for (int y = 0; y < area.height; ++y) {
            GifByteType* row = indices.data() + size_t(y) * size_t(area.width);
            GifByteType* shownRow = shown.data() + size_t(area.y + y) * size_t(screenWidth) + size_t(area.x);
            if (!canSkipPixels) {
                std::memcpy(shownRow, row, size_t(area.width));
                continue;
            }
            const auto* before =
                reinterpret_cast<const quint32*>(previous.constScanLine(area.y + y)) + area.x;
            const auto* after = reinterpret_cast<const quint32*>(current.constScanLine(area.y + y)) + area.x;
            for (int x = 0; x < area.width; ++x) {
                if (before[x] == after[x] || (shownMatchesGlobalPalette && row[x] == shownRow[x]))
                    row[x] = transparent;
                else
                    shownRow[x] = row[x];
            }
        }
        if (!putFrame(gif.get(), area, delay, canSkipPixels ? transparent : NO_TRANSPARENT_COLOR,
                      localMap.get(), indices.data()))
            fail(Kind::failedToFinalizeGIF);
        previous = std::move(current);
    }

    if (EGifCloseFile(gif.release(), &gifError) == GIF_ERROR || output.failed)
        fail(Kind::failedToFinalizeGIF);
    return std::move(output.bytes);
}

QImage GIFExporter::scaleIfNeeded(const QImage& frame, int maxDimension) {
    const int longest = std::max(frame.width(), frame.height());
    if (maxDimension <= 0 || longest <= maxDimension)
        return frame;
    const double scale = double(maxDimension) / double(longest);
    const int width = roundedToInt(frame.width() * scale, 2, INT_MAX, 2);
    const int height = roundedToInt(frame.height() * scale, 2, INT_MAX, 2);
    QImage scaled = frame.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.isNull() ? frame : scaled;
}

} // namespace vantorell
