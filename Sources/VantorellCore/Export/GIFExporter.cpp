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

// The LZW coder of GIF image data. Screen frames send long runs of one index (transparent pixels,
// flat areas), so every pixel costs one lookup in a table of its own, probed inline: giflib's coder
// called out of the library for each pixel and took as long as the palette mapping.
class LzwCoder {
public:
    // Appends the image data of `count` indices, each below 2^`minimumCodeSize`: the code size,
    // the codes in sub-blocks of up to 255 bytes, and the empty block that ends them.
    void append(QByteArray& out, int minimumCodeSize, const GifByteType* pixels, size_t count) {
        out_ = &out;
        block_.clear();
        bitBuffer_ = 0;
        bitCount_ = 0;
        minimumCodeSize_ = minimumCodeSize;
        clearCode_ = 1 << minimumCodeSize;
        out.append(char(minimumCodeSize));
        restart();
        putCode(clearCode_);
        int current = pixels[0];
        for (size_t i = 1; i < count; ++i) {
            const int pixel = pixels[i];
            const quint32 key = (quint32(current) << 8 | quint32(pixel)) + 1;
            size_t slot = (key * 0x9E3779B1u) >> (32 - kTableBits);
            while (keys_[slot] != 0 && keys_[slot] != key)
                slot = (slot + 1) & (kTableSize - 1);
            if (keys_[slot] == key) {
                current = codes_[slot];
                continue;
            }
            putCode(current);
            current = pixel;
            if (nextCode_ >= kLastCode) {
                putCode(clearCode_);
                restart();
            } else {
                keys_[slot] = key;
                codes_[slot] = quint16(nextCode_++);
            }
        }
        putCode(current);
        putCode(clearCode_ + 1);
        if (bitCount_ > 0)
            put(GifByteType(bitBuffer_));
        flushBlock();
        out.append(char(0));
    }

private:
    static constexpr int kTableBits = 13;
    static constexpr size_t kTableSize = size_t(1) << kTableBits;
    // Codes are at most 12 bits; the table is started again before the last one is taken.
    static constexpr int kLastCode = 4095;

    void restart() {
        std::fill(keys_.begin(), keys_.end(), 0);
        nextCode_ = clearCode_ + 2;
        codeBits_ = minimumCodeSize_ + 1;
    }

    // Writes `code` in the current width, which grows once the next code to be given needs more
    // bits, as decoders expect it.
    void putCode(int code) {
        bitBuffer_ |= quint32(code) << bitCount_;
        bitCount_ += codeBits_;
        while (bitCount_ >= 8) {
            put(GifByteType(bitBuffer_ & 0xff));
            bitBuffer_ >>= 8;
            bitCount_ -= 8;
        }
        if (nextCode_ >= (1 << codeBits_) && codeBits_ < 12)
            ++codeBits_;
    }

    void put(GifByteType byte) {
        block_.push_back(byte);
        if (block_.size() == 255)
            flushBlock();
    }

    void flushBlock() {
        if (block_.empty())
            return;
        out_->append(char(block_.size()));
        out_->append(reinterpret_cast<const char*>(block_.data()), qsizetype(block_.size()));
        block_.clear();
    }

    QByteArray* out_ = nullptr;
    std::vector<quint32> keys_ = std::vector<quint32>(kTableSize, 0);
    std::vector<quint16> codes_ = std::vector<quint16>(kTableSize, 0);
    std::vector<GifByteType> block_;
    quint32 bitBuffer_ = 0;
    int bitCount_ = 0;
    int minimumCodeSize_ = 8;
    int clearCode_ = 256;
    int nextCode_ = 258;
    int codeBits_ = 9;
};

// Writes one frame: its control block through giflib, then its descriptor and image data straight
// into the output, which giflib writes to as it goes. The frame uses the global colour table.
bool putFrame(GifFileType* gif, LzwCoder& coder, int minimumCodeSize, const Area& area, int delayCentiseconds,
              int transparentIndex, const GifByteType* pixels) {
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
    bool ok = true;
};

// Maps pixels to the palette's nearest colours with Floyd-Steinberg error diffusion, in serpentine
// order. Screen content is mostly flat colours the palette holds exactly, which leave no error and
// stay exact; what a colour leaves over is carried to its neighbours, as gradients and photos need,
// but a large error (a hard edge between colours the palette lacks) is carried only in part, so it
// does not spread as noise into the flat areas beside it.
//
// A recording's frames repeat the same few thousand colours, so the nearest entry of each colour is
// remembered: the search over the palette runs only for colours not seen before, and a frame costs
// about the same however long the recording is.
class PaletteMapper {
public:
    explicit PaletteMapper(const liq_palette& palette) : count_(int(std::max(1u, palette.count))) {
        for (int i = 0; i < kSlots; ++i) {
            const liq_color color = i < int(palette.count) ? palette.entries[i] : palette.entries[0];
            red_[size_t(i)] = color.r;
            green_[size_t(i)] = color.g;
            blue_[size_t(i)] = color.b;
        }
    }

    // Fills `indices` (area.width x area.height, row by row) with the palette entries for `area` of
    // the RGB32 `frame`. Pixels the same in `previous` (when not null) are left as the viewer shows
    // them, whatever they are sent as: they get their colour's nearest entry, carry no error on, and
    // take none, so a still background beside moving text is not dithered for nothing.
    void remap(const QImage& frame, const QImage& previous, const Area& area, GifByteType* indices) {
        const int width = area.width;
        // Errors in sixteenths of a level, for this row and the next, with a pixel of room at each end.
        thisRow_.assign(size_t(width + 2) * 3, 0);
        nextRow_.assign(size_t(width + 2) * 3, 0);
        for (int y = 0; y < area.height; ++y) {
            const auto* source = reinterpret_cast<const QRgb*>(frame.constScanLine(area.y + y)) + area.x;
            const auto* before =
                previous.isNull()
                    ? nullptr
                    : reinterpret_cast<const QRgb*>(previous.constScanLine(area.y + y)) + area.x;
            GifByteType* out = indices + size_t(y) * size_t(width);
            const bool forward = y % 2 == 0;
            const int step = forward ? 1 : -1;
            for (int i = 0; i < width; ++i) {
                const int x = forward ? i : width - 1 - i;
                // Slot x + 1 of the error rows holds pixel x.
                int* here = thisRow_.data() + size_t(x + 1) * 3;
                const int carried[3] = {here[0], here[1], here[2]};
                // Emptied as it is read: this row serves as the next but one.
                here[0] = here[1] = here[2] = 0;
                const QRgb pixel = source[x];
                if (before && before[x] == pixel) {
                    out[x] = nearest(pixel & 0xffffff);
                    continue;
                }
                // Seven eighths of what was carried here, so that errors do not pile up along a row;
                // less than a level or so is not worth a dot of another colour.
                const int shift[3] = {roundedSixteenths(carried[0] * 7 / 8),
                                      roundedSixteenths(carried[1] * 7 / 8),
                                      roundedSixteenths(carried[2] * 7 / 8)};
                const bool dithered = shift[0] * shift[0] + shift[1] * shift[1] + shift[2] * shift[2] >= 2;
                const int r = dithered ? std::clamp(qRed(pixel) + shift[0], 0, 255) : qRed(pixel);
                const int g = dithered ? std::clamp(qGreen(pixel) + shift[1], 0, 255) : qGreen(pixel);
                const int b = dithered ? std::clamp(qBlue(pixel) + shift[2], 0, 255) : qBlue(pixel);
                const int index = nearest(quint32(r) << 16 | quint32(g) << 8 | quint32(b));
                out[x] = GifByteType(index);
                const int error[3] = {r - red_[size_t(index)], g - green_[size_t(index)],
                                      b - blue_[size_t(index)]};
                if (error[0] == 0 && error[1] == 0 && error[2] == 0)
                    continue;
                const int squared = error[0] * error[0] + error[1] * error[1] + error[2] * error[2];
                const int share = squared > kLargeErrorSquared ? 3 : 4;
                int* ahead = here + step * 3;
                int* below = nextRow_.data() + size_t(x + 1) * 3;
                for (int c = 0; c < 3; ++c) {
                    const int e = error[c] * share; // in quarters: the full error is 4
                    ahead[c] += e * 7 / 4;
                    below[c - step * 3] += e * 3 / 4;
                    below[c] += e * 5 / 4;
                    below[c + step * 3] += e / 4;
                }
            }
            // What fell beyond either end goes nowhere.
            std::fill_n(thisRow_.begin(), 3, 0);
            std::fill_n(thisRow_.end() - 3, 3, 0);
            std::swap(thisRow_, nextRow_);
        }
    }

private:
    static constexpr int kSlots = 256;
    static constexpr int kCacheBits = 16;
    // An error beyond 64 levels (a hard edge between colours the palette lacks) is only carried
    // three quarters on.
    static constexpr int kLargeErrorSquared = 64 * 64;

    static int roundedSixteenths(int value) { return value >= 0 ? (value + 8) >> 4 : -((8 - value) >> 4); }

    // The entry nearest to 0xRRGGBB.
    int nearest(quint32 rgb) {
        if (rgb == lastColor_)
            return lastIndex_;
        const quint32 key = rgb + 1;
        const size_t slot = (key * 0x9E3779B1u) >> (32 - kCacheBits);
        lastColor_ = rgb;
        if (cacheKeys_[slot] == key) {
            lastIndex_ = cacheIndices_[slot];
            return lastIndex_;
        }
        const int r = int(rgb >> 16);
        const int g = int(rgb >> 8 & 0xff);
        const int b = int(rgb & 0xff);
        int best = 0;
        int bestDistance = INT_MAX;
        for (int i = 0; i < count_; ++i) {
            const int dr = r - red_[size_t(i)];
            const int dg = g - green_[size_t(i)];
            const int db = b - blue_[size_t(i)];
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        cacheKeys_[slot] = key;
        cacheIndices_[slot] = GifByteType(best);
        lastIndex_ = best;
        return best;
    }

    int count_;
    std::array<int, kSlots> red_{};
    std::array<int, kSlots> green_{};
    std::array<int, kSlots> blue_{};
    std::vector<quint32> cacheKeys_ = std::vector<quint32>(size_t(1) << kCacheBits, 0);
    std::vector<GifByteType> cacheIndices_ = std::vector<GifByteType>(size_t(1) << kCacheBits, 0);
    std::vector<int> thisRow_;
    std::vector<int> nextRow_;
    // The colour looked up last and its entry: neighbouring pixels mostly share their colour.
    quint32 lastColor_ = 0xffffffffu;
    int lastIndex_ = 0;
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
            mappers_.push_back(std::make_unique<PaletteMapper>(palette_));
            free_.push_back(mappers_.back().get());
        }
    }

    int count() const { return int(mappers_.size()); }
    const liq_palette& palette() const { return palette_; }

    // Safe to call from as many threads at once as there are mappers.
    RemappedFrame remap(RemappedFrame frame) {
        PaletteMapper* mapper = take();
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
    PaletteMapper* take() {
        std::unique_lock lock(mutex_);
        available_.wait(lock, [this] { return !free_.empty(); });
        PaletteMapper* mapper = free_.back();
        free_.pop_back();
        return mapper;
    }

    void giveBack(PaletteMapper* mapper) {
        {
            const std::lock_guard lock(mutex_);
            free_.push_back(mapper);
        }
        available_.notify_one();
    }

    std::vector<std::unique_ptr<PaletteMapper>> mappers_;
    liq_palette palette_{};
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<PaletteMapper*> free_;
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
        const Area& area = frame.area;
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
    LzwCoder coder_;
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
