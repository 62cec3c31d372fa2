#include "VantorellCore/Export/GIFExporter.h"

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
// liq's speed for remapping: from 8 up it leaves out the edge maps.
constexpr int kRemapSpeed = 8;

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

// A quantiser view of `area` in an RGB32 frame, read a row at a time: liq wants R, G, B, A bytes,
// and swapping a row as liq asks for it spares converting whole frames into a second copy.
struct QuantiserSource {
    const QImage* frame = nullptr;
    Area area;
};

void readQuantiserRow(liq_color row[], int y, int width, void* user) {
    const auto* source = static_cast<const QuantiserSource*>(user);
    const auto* pixels =
        reinterpret_cast<const QRgb*>(source->frame->constScanLine(source->area.y + y)) + source->area.x;
    for (int x = 0; x < width; ++x)
        row[x] = {uchar(qRed(pixels[x])), uchar(qGreen(pixels[x])), uchar(qBlue(pixels[x])), 255};
}

// `source` must outlive the image.
LiqImage quantiserImage(liq_attr* attr, const QuantiserSource& source) {
    return LiqImage(liq_image_create_custom(attr, readQuantiserRow, const_cast<QuantiserSource*>(&source),
                                            source.area.width, source.area.height, 0.0));
}

bool samePalette(const liq_palette& a, const liq_palette& b) {
    return a.count == b.count && std::memcmp(a.entries, b.entries, a.count * sizeof(liq_color)) == 0;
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

// Counts the colours the palette must serve. Screen content repeats a colour in long runs, so a run
// is counted at once. When a recording holds more colours than the table may, neighbouring ones are
// merged by dropping low bits, which keeps its memory bounded: a palette cannot tell them apart.
class ColorCounter {
public:
    ColorCounter() : keys_(kInitialSlots, 0), counts_(kInitialSlots, 0) {}

    void add(const QImage& frame, const Area& area) {
        for (int y = area.y; y < area.y + area.height; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y)) + area.x;
            QRgb run = row[0];
            quint32 length = 0;
            for (int x = 0; x < area.width; ++x) {
                if (row[x] != run) {
                    insert(run, length);
                    run = row[x];
                    length = 0;
                }
                ++length;
            }
            insert(run, length);
        }
    }

    std::vector<liq_histogram_entry> entries() const {
        const quint32 centre = droppedBits_ == 0 ? 0 : 1u << (droppedBits_ - 1);
        std::vector<liq_histogram_entry> entries;
        entries.reserve(used_);
        for (size_t slot = 0; slot < keys_.size(); ++slot) {
            if (keys_[slot] == 0)
                continue;
            const QRgb rgb = keys_[slot] - 1;
            const liq_color color{uchar(qRed(rgb) + centre), uchar(qGreen(rgb) + centre),
                                  uchar(qBlue(rgb) + centre), 255};
            entries.push_back({color, counts_[slot]});
        }
        return entries;
    }

private:
    static constexpr size_t kInitialSlots = size_t(1) << 12;
    static constexpr size_t kMaxColors = size_t(1) << 16;

    // `pixel` is an RGB32 pixel; the key is 0x00RRGGBB + 1, 0 marks a free slot.
    void insert(QRgb pixel, quint32 count) {
        place((pixel & mask_) + 1, count);
        if (used_ * 2 <= keys_.size())
            return;
        if (used_ > kMaxColors)
            coarsen();
        else
            rebuild(keys_.size() * 2);
    }

    void place(quint32 key, quint32 count) {
        const size_t mask = keys_.size() - 1;
        size_t slot = (key * 0x9E3779B1u) & mask;
        while (keys_[slot] != 0 && keys_[slot] != key)
            slot = (slot + 1) & mask;
        if (keys_[slot] == 0) {
            keys_[slot] = key;
            ++used_;
        }
        counts_[slot] = count > UINT_MAX - counts_[slot] ? UINT_MAX : counts_[slot] + count;
    }

    void rebuild(size_t slotCount) {
        std::vector<quint32> keys(slotCount, 0);
        std::vector<quint32> counts(slotCount, 0);
        keys.swap(keys_);
        counts.swap(counts_);
        used_ = 0;
        for (size_t slot = 0; slot < keys.size(); ++slot) {
            if (keys[slot] != 0)
                place(((keys[slot] - 1) & mask_) + 1, counts[slot]);
        }
    }

    void coarsen() {
        while (used_ > kMaxColors / 2 && droppedBits_ < 7) {
            ++droppedBits_;
            const quint32 channel = (0xffu << droppedBits_) & 0xffu;
            mask_ = channel | channel << 8 | channel << 16;
            rebuild(keys_.size());
        }
    }

    std::vector<quint32> keys_;
    std::vector<quint32> counts_;
    size_t used_ = 0;
    int droppedBits_ = 0;
    quint32 mask_ = 0x00ffffff;
};

// A frame on its way from a remapping thread to the writer, which takes frames in order. `previous`
// is the frame before it when that has the same size, else null; `area` is what changed since.
struct RemappedFrame {
    QImage previous;
    QImage current;
    Area area;
    std::vector<GifByteType> indices;
    liq_palette palette{};
    bool ok = true;
};

// Remapping is the slow step and frames remap independently, so it runs on several threads. A liq
// result must not be shared between threads, so each remapper owns one holding the same palette.
// Should one ever come out with other colours, the writer gives its frames their own colour table.
class Remappers {
public:
    Remappers(const std::vector<liq_histogram_entry>& colors, const liq_attr* attr, int count) {
        const LiqResult quantized = quantize(colors, attr, {});
        if (!quantized)
            fail(Kind::failedToFinalizeGIF);
        palette_ = *liq_get_palette(quantized.get());

        // Each remapper gets a result holding exactly that palette: its colours fixed, nothing left to
        // choose. The remappers skip liq's edge maps, which cost more than the dithering they steer
        // and would run a thread team of their own inside every remapping thread.
        std::vector<liq_histogram_entry> paletteColors;
        for (unsigned i = 0; i < palette_.count; ++i)
            paletteColors.push_back({palette_.entries[i], 1});
        for (int i = 0; i < count; ++i) {
            auto remapper = std::make_unique<Remapper>();
            remapper->attr.reset(liq_attr_copy(attr));
            if (!remapper->attr || liq_set_speed(remapper->attr.get(), kRemapSpeed) != LIQ_OK ||
                liq_set_max_colors(remapper->attr.get(), std::max(2, int(palette_.count))) != LIQ_OK)
                break;
            remapper->result = quantize(paletteColors, remapper->attr.get(), paletteColors);
            if (!remapper->result)
                break;
            free_.push_back(remapper.get());
            remappers_.push_back(std::move(remapper));
        }
        if (remappers_.empty())
            fail(Kind::failedToFinalizeGIF);
    }

    int count() const { return int(remappers_.size()); }
    const liq_palette& palette() const { return palette_; }

    // Safe to call from as many threads at once as there are remappers.
    RemappedFrame remap(RemappedFrame frame) {
        Remapper* remapper = take();
        try {
            if (!frame.area.isEmpty()) {
                frame.indices.resize(size_t(frame.area.width) * size_t(frame.area.height));
                const QuantiserSource source{&frame.current, frame.area};
                LiqImage image = quantiserImage(remapper->attr.get(), source);
                frame.ok =
                    image && liq_write_remapped_image(remapper->result.get(), image.get(),
                                                      frame.indices.data(), frame.indices.size()) == LIQ_OK;
                frame.palette = *liq_get_palette(remapper->result.get());
            }
        } catch (const std::bad_alloc&) {
            frame.ok = false;
        }
        giveBack(remapper);
        return frame;
    }

private:
    static LiqResult quantize(const std::vector<liq_histogram_entry>& colors, const liq_attr* attr,
                              const std::vector<liq_histogram_entry>& fixed) {
        LiqHistogram histogram(liq_histogram_create(attr));
        if (!histogram ||
            liq_histogram_add_colors(histogram.get(), attr, colors.data(), int(colors.size()), 0.0) != LIQ_OK)
            return {};
        for (const liq_histogram_entry& entry : fixed) {
            if (liq_histogram_add_fixed_color(histogram.get(), entry.color, 0.0) != LIQ_OK)
                return {};
        }
        liq_result* result = nullptr;
        if (liq_histogram_quantize(histogram.get(), const_cast<liq_attr*>(attr), &result) != LIQ_OK ||
            !result)
            return {};
        liq_set_dithering_level(result, 1.0f);
        return LiqResult(result);
    }

    struct Remapper {
        LiqAttr attr;
        LiqResult result;
    };

    Remapper* take() {
        std::unique_lock lock(mutex_);
        available_.wait(lock, [this] { return !free_.empty(); });
        Remapper* remapper = free_.back();
        free_.pop_back();
        return remapper;
    }

    void giveBack(Remapper* remapper) {
        {
            const std::lock_guard lock(mutex_);
            free_.push_back(remapper);
        }
        available_.notify_one();
    }

    std::vector<std::unique_ptr<Remapper>> remappers_;
    liq_palette palette_{};
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<Remapper*> free_;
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
    }

    void write(RemappedFrame& frame) {
        if (!frame.ok)
            fail(Kind::failedToFinalizeGIF);
        const int delay = delays_[std::min(written_++, delays_.size() - 1)];
        if (frame.area.isEmpty()) {
            // Nothing moved: one transparent pixel still carries the frame's delay.
            GifByteType pixel = GifByteType(palette_.count);
            if (!putFrame(gif_, {0, 0, 1, 1}, delay, pixel, nullptr, &pixel))
                fail(Kind::failedToFinalizeGIF);
            return;
        }
        ColorMap localMap;
        if (!samePalette(frame.palette, palette_)) {
            localMap = colorMapOf(frame.palette);
            if (!localMap)
                fail(Kind::failedToFinalizeGIF);
            // Indices on screen may now stand for other colours: compare only source pixels from here on.
            shownMatchesPalette_ = false;
        }
        const Area& area = frame.area;
        const bool canSkipPixels = !frame.previous.isNull() && frame.palette.count < 256;
        const GifByteType transparent = GifByteType(frame.palette.count);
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
                const bool mayStay = before[x] == after[x] || (shownMatchesPalette_ && row[x] == shownRow[x]);
                if (mayStay && row[x] != sent)
                    row[x] = transparent;
                else
                    shownRow[x] = row[x];
                sent = row[x];
            }
        }
        if (!putFrame(gif_, area, delay, canSkipPixels ? transparent : NO_TRANSPARENT_COLOR, localMap.get(),
                      frame.indices.data()))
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
    bool shownMatchesPalette_ = true;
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
    std::vector<Area> areas(static_cast<size_t>(frameCount));
    {
        ColorCounter counter;
        QImage previous;
        for (qsizetype index = 0; index < frameCount; ++index) {
            QImage current = prepared(frameAt(index));
            if (current.width() > kMaxGIFSide || current.height() > kMaxGIFSide)
                fail(Kind::failedToFinalizeGIF);
            screenWidth = std::max(screenWidth, current.width());
            screenHeight = std::max(screenHeight, current.height());
            const Area area =
                current.size() == previous.size() ? changedArea(previous, current) : wholeOf(current);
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
