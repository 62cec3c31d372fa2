#include "VantorellCore/Export/GIFExporter.h"

#include "VantorellCore/Export/GIFColorCounter.h"
#include "VantorellCore/Export/GIFFrameArea.h"
#include "VantorellCore/Export/GIFLzwCoder.h"
#include "VantorellCore/Export/GIFPaletteMapper.h"
#include "VantorellCore/Export/ImageExporter.h"
#include "VantorellCore/Export/SaveFolder.h"
#include "VantorellCore/Export/UniqueFileWriter.h"
#include "VantorellCore/Support/Rounding.h"

#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace vantorell {

namespace {

using Kind = GIFExportError::Kind;

constexpr int kMaxGIFSide = 65535;
// One of the 256 slots stays free for the transparent index that marks the pixels a frame leaves
// as the previous one showed them.
constexpr int kMaxPaletteColors = 255;
// Beyond four, the writer, which takes frames one after another, becomes the bottleneck.
constexpr int kMaxRemapThreads = 4;

QString localFolder(const QUrl& folder) {
    QString path = folder.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

struct LiqAttrFree {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct LiqHistogramFree {
    void operator()(liq_histogram* histogram) const { liq_histogram_destroy(histogram); }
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
using LiqResult = std::unique_ptr<liq_result, LiqResultFree>;
using GifFile = std::unique_ptr<GifFileType, GifFileClose>;
using ColorMap = std::unique_ptr<ColorMapObject, ColorMapFree>;

[[noreturn]] void fail(Kind kind) {
    throw GIFExportError(kind);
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

// Writes one frame: its control block through giflib, then its descriptor and image data straight
// into the output, which giflib writes to as it goes. The frame uses the global colour table.
bool putFrame(GifFileType* gif, GIFLzwCoder& coder, int minimumCodeSize, const GIFFrameArea& area,
              int delayCentiseconds, int transparentIndex, const GifByteType* pixels) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delayCentiseconds;
    control.TransparentColor = transparentIndex;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR)
        return false;
    auto* output = static_cast<Output*>(gif->UserData);
    try {
        const auto word = [&](int value) {
            output->bytes.append(char(value & 0xff));
            output->bytes.append(char((value >> 8) & 0xff));
        };
        output->bytes.append(char(0x2c));
        word(area.x);
        word(area.y);
        word(area.width);
        word(area.height);
        output->bytes.append(char(0)); // no colour table of its own, not interlaced
        coder.append(output->bytes, minimumCodeSize, pixels, size_t(area.width) * size_t(area.height));
    } catch (const std::bad_alloc&) {
        output->failed = true;
        return false;
    }
    return !output->failed;
}

// A frame on its way from a remapping thread to the writer, which takes frames in order. `previous`
// is the frame before it when that has the same size, else null; `area` is what changed since.
struct RemappedFrame {
    QImage previous;
    QImage current;
    GIFFrameArea area;
    std::vector<GifByteType> indices;
    bool ok = true;
};

// Remapping is the slow step and frames remap independently, so it runs on several threads, each
// with a mapper of its own that remembers the colours it has seen.
class Remappers {
public:
    Remappers(const std::vector<liq_histogram_entry>& colors, liq_attr* attr, int count) {
        LiqHistogram histogram(liq_histogram_create(attr));
        if (!histogram ||
            liq_histogram_add_colors(histogram.get(), attr, colors.data(), int(colors.size()), 0.0) != LIQ_OK)
            fail(Kind::failedToFinalizeGIF);
        liq_result* result = nullptr;
        if (liq_histogram_quantize(histogram.get(), attr, &result) != LIQ_OK || !result)
            fail(Kind::failedToFinalizeGIF);
        const LiqResult quantized(result);
        palette_ = *liq_get_palette(quantized.get());
        if (palette_.count == 0)
            fail(Kind::failedToFinalizeGIF);
        for (int i = 0; i < count; ++i) {
            mappers_.push_back(std::make_unique<GIFPaletteMapper>(palette_));
            free_.push_back(mappers_.back().get());
        }
    }

    int count() const { return int(mappers_.size()); }
    const liq_palette& palette() const { return palette_; }

    // Safe to call from as many threads at once as there are mappers.
    RemappedFrame remap(RemappedFrame frame) {
        GIFPaletteMapper* mapper = take();
        try {
            if (!frame.area.isEmpty()) {
                frame.indices.resize(size_t(frame.area.width) * size_t(frame.area.height));
                mapper->remap(frame.current, frame.previous, frame.area, frame.indices.data());
            }
        } catch (const std::bad_alloc&) {
            frame.ok = false;
        }
        giveBack(mapper);
        return frame;
    }

private:
    GIFPaletteMapper* take() {
        std::unique_lock lock(mutex_);
        available_.wait(lock, [this] { return !free_.empty(); });
        GIFPaletteMapper* mapper = free_.back();
        free_.pop_back();
        return mapper;
    }

    void giveBack(GIFPaletteMapper* mapper) {
        {
            const std::lock_guard lock(mutex_);
            free_.push_back(mapper);
        }
        available_.notify_one();
    }

    std::vector<std::unique_ptr<GIFPaletteMapper>> mappers_;
    liq_palette palette_{};
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<GIFPaletteMapper*> free_;
};

// Writes the file header and then each frame in order. Every frame is drawn over what the ones
// before it left, so a frame that follows one of its own size sends only the box that changed, with
// the pixels that look the same marked transparent: scrolling text over flat areas then costs a
// fraction of a whole frame.
class FrameWriter {
public:
    FrameWriter(GifFileType* gif, int screenWidth, int screenHeight, const liq_palette& palette,
                std::vector<int> delays, int loopCount)
        : gif_(gif), screenWidth_(screenWidth), palette_(palette), delays_(std::move(delays)),
          shown_(size_t(screenWidth) * size_t(screenHeight), 0) {
        EGifSetGifVersion(gif, true);
        ColorMap globalMap = colorMapOf(palette);
        if (!globalMap ||
            EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, globalMap.get()) == GIF_ERROR ||
            !putLoopExtension(gif, loopCount))
            fail(Kind::failedToFinalizeGIF);
        minimumCodeSize_ = std::max(2, globalMap->BitsPerPixel);
    }

    void write(RemappedFrame& frame) {
        if (!frame.ok)
            fail(Kind::failedToFinalizeGIF);
        const int delay = delays_[std::min(written_++, delays_.size() - 1)];
        if (frame.area.isEmpty()) {
            // Nothing moved: one transparent pixel still carries the frame's delay.
            GifByteType pixel = GifByteType(palette_.count);
            if (!putFrame(gif_, coder_, minimumCodeSize_, {0, 0, 1, 1}, delay, pixel, &pixel))
                fail(Kind::failedToFinalizeGIF);
            return;
        }
        const GIFFrameArea& area = frame.area;
        const bool canSkipPixels = !frame.previous.isNull() && palette_.count < 256;
        const GifByteType transparent = GifByteType(palette_.count);
        // A pixel that may stay as shown can be sent either way; sending what the pixel before it
        // was sent as makes longer runs, which the compressor turns into fewer codes.
        GifByteType sent = transparent;
        for (int y = 0; y < area.height; ++y) {
            GifByteType* row = frame.indices.data() + size_t(y) * size_t(area.width);
            GifByteType* shownRow =
                shown_.data() + size_t(area.y + y) * size_t(screenWidth_) + size_t(area.x);
            if (!canSkipPixels) {
                std::memcpy(shownRow, row, size_t(area.width));
                continue;
            }
            const auto* before =
                reinterpret_cast<const quint32*>(frame.previous.constScanLine(area.y + y)) + area.x;
            const auto* after =
                reinterpret_cast<const quint32*>(frame.current.constScanLine(area.y + y)) + area.x;
            for (int x = 0; x < area.width; ++x) {
                const bool mayStay = before[x] == after[x] || row[x] == shownRow[x];
                if (mayStay && row[x] != sent)
                    row[x] = transparent;
                else
                    shownRow[x] = row[x];
                sent = row[x];
            }
        }
        if (!putFrame(gif_, coder_, minimumCodeSize_, area, delay,
                      canSkipPixels ? transparent : NO_TRANSPARENT_COLOR, frame.indices.data()))
            fail(Kind::failedToFinalizeGIF);
    }

private:
    GifFileType* gif_;
    int screenWidth_;
    liq_palette palette_;
    // Each frame's delay in hundredths of a second; the last one serves any frame beyond.
    std::vector<int> delays_;
    std::size_t written_ = 0;
    // What the viewer shows after the last frame, as palette indices.
    std::vector<GifByteType> shown_;
    GIFLzwCoder coder_;
    // Bits of an index: those of the colour table, at least two as GIF asks.
    int minimumCodeSize_ = 8;
};

} // namespace

QUrl GIFExporter::save(const QList<QImage>& frames, const QUrl& folder, double frameDelay, int maxDimension,
                       const QDateTime& date) {
    return save(
        frames.size(), [&frames](qsizetype index) { return frames[index]; }, folder, frameDelay, maxDimension,
        date);
}

QUrl GIFExporter::save(qsizetype frameCount, const FrameSource& frameAt, const QUrl& folder,
                       double frameDelay, int maxDimension, const QDateTime& date) {
    SaveFolder::createIfMissing(localFolder(folder));
    return write(encode(frameCount, frameAt, frameDelay, 0, maxDimension), folder, date);
}

QString GIFExporter::defaultGIFFilename(const QString& prefix, const QDateTime& date) {
    return ImageExporter::captureStem(prefix, date) + QStringLiteral(".gif");
}

QByteArray GIFExporter::encode(const QList<QImage>& frames, double frameDelay, int loopCount,
                               int maxDimension) {
    return encode(
        frames.size(), [&frames](qsizetype index) { return frames[index]; }, frameDelay, loopCount,
        maxDimension);
}

QByteArray GIFExporter::encode(qsizetype frameCount, const FrameSource& frameAt, double frameDelay,
                               int loopCount, int maxDimension) {
    const int delay = roundedToInt(std::clamp(frameDelay, 0.02, 2.0) * 100.0, 2, 200, 2);
    return encode(frameCount, frameAt, std::vector<int>{delay}, loopCount, maxDimension);
}

std::vector<int> GIFExporter::delaysFor(const std::vector<double>& durations) {
    // Rounded where each frame begins rather than one by one, so that the rounding never adds up:
    // the whole lasts as long as the durations do, to a hundredth of a second.
    std::vector<int> delays;
    delays.reserve(durations.size());
    double begins = 0.0;
    long long shownUntil = 0;
    for (const double duration : durations) {
        begins += std::max(duration, 0.0);
        const long long ends = std::max(shownUntil + kMinimumDelay, std::llround(begins * 100.0));
        const int delay = int(std::min<long long>(ends - shownUntil, kMaximumDelay));
        delays.push_back(delay);
        shownUntil += delay;
    }
    return delays;
}

QUrl GIFExporter::save(qsizetype frameCount, const FrameSource& frameAt, const std::vector<double>& durations,
                       const QUrl& folder, int maxDimension, const QDateTime& date) {
    // A folder that cannot be made is reported before any encoding.
    SaveFolder::createIfMissing(localFolder(folder));
    return write(encode(frameCount, frameAt, durations, 0, maxDimension), folder, date);
}

QByteArray GIFExporter::encode(qsizetype frameCount, const FrameSource& frameAt,
                               const std::vector<double>& durations, int loopCount, int maxDimension) {
    return encode(frameCount, frameAt, delaysFor(durations), loopCount, maxDimension);
}

QUrl GIFExporter::write(const QByteArray& gif, const QUrl& folder, const QDateTime& date) {
    const QString folderPath = localFolder(folder);
    SaveFolder::createIfMissing(folderPath);
    return QUrl::fromLocalFile(UniqueFileWriter::write(
        gif, folderPath, ImageExporter::captureStem(QStringLiteral("Vantorell-Clip"), date),
        QStringLiteral("gif")));
}

QByteArray GIFExporter::encode(qsizetype frameCount, const FrameSource& frameAt, std::vector<int> delays,
                               int loopCount, int maxDimension) {
    if (frameCount <= 0)
        fail(Kind::noFrames);
    if (delays.empty())
        delays.push_back(kMinimumDelay);

    LiqAttr attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), kMaxPaletteColors) != LIQ_OK)
        fail(Kind::failedToCreateDestination);
    Output output;
    int gifError = 0;
    GifFile gif(EGifOpen(&output, appendToOutput, &gifError));
    if (!gif)
        fail(Kind::failedToCreateDestination);

    const int loops = std::clamp(loopCount, 0, 0xffff);

    // Frames are opaque screen images, read as RGB32, which is what screens give: for them the
    // conversion is free. Only the few frames in flight are held, so memory does not grow with the
    // number of frames; the price is handing out (and scaling, when too large) every frame twice.
    const auto prepared = [maxDimension](const QImage& frame) {
        QImage image = scaleIfNeeded(frame, maxDimension).convertToFormat(QImage::Format_RGB32);
        if (image.isNull())
            fail(Kind::failedToFinalizeGIF);
        return image;
    };

    // The palette serves every pixel of the first frame and of each later frame's changed area, so a
    // still background counts once rather than once per frame.
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<liq_histogram_entry> colors;
    // What changed in each frame, found once here and used again when the frames are remapped.
    std::vector<GIFFrameArea> areas(static_cast<size_t>(frameCount));
    {
        GIFColorCounter counter;
        QImage previous;
        for (qsizetype index = 0; index < frameCount; ++index) {
            QImage current = prepared(frameAt(index));
            if (current.width() > kMaxGIFSide || current.height() > kMaxGIFSide)
                fail(Kind::failedToFinalizeGIF);
            screenWidth = std::max(screenWidth, current.width());
            screenHeight = std::max(screenHeight, current.height());
            const GIFFrameArea area = current.size() == previous.size()
                                          ? GIFFrameArea::changed(previous, current)
                                          : GIFFrameArea::wholeOf(current);
            counter.add(current, area);
            areas[size_t(index)] = area;
            previous = std::move(current);
        }
        colors = counter.entries();
    }

    Remappers remappers(colors, attr.get(), std::clamp(QThread::idealThreadCount(), 1, kMaxRemapThreads));
    colors = {};
    FrameWriter writer(gif.get(), screenWidth, screenHeight, remappers.palette(), std::move(delays), loops);

    // Declared after the remappers and the writer: should anything throw, the pool waits for its
    // threads before what they use goes away. At most one frame per thread waits to be written.
    QThreadPool pool;
    pool.setMaxThreadCount(remappers.count());
    std::deque<QFuture<RemappedFrame>> inFlight;
    QImage previous;
    for (qsizetype index = 0; index < frameCount; ++index) {
        RemappedFrame job;
        job.current = prepared(frameAt(index));
        if (job.current.size() == previous.size())
            job.previous = previous;
        job.area = areas[size_t(index)];
        // A source that handed out another size the first time must not steer reads past the frame.
        if (job.area.x + job.area.width > job.current.width() ||
            job.area.y + job.area.height > job.current.height())
            fail(Kind::failedToFinalizeGIF);
        previous = job.current;
        inFlight.push_back(QtConcurrent::run(
            &pool, [&remappers](RemappedFrame next) { return remappers.remap(std::move(next)); },
            std::move(job)));
        if (inFlight.size() > size_t(remappers.count())) {
            RemappedFrame done = inFlight.front().takeResult();
            inFlight.pop_front();
            writer.write(done);
        }
    }
    previous = QImage();
    while (!inFlight.empty()) {
        RemappedFrame done = inFlight.front().takeResult();
        inFlight.pop_front();
        writer.write(done);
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
