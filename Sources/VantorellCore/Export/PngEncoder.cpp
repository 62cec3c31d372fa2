#include "VantorellCore/Export/PngEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace vantorell {

namespace {

// Deflate looks back at most this far, so this much of the strip before primes the next one.
constexpr qsizetype kWindowBytes = 32768;
constexpr qsizetype kStripBytes = qsizetype(512) << 10;
// A strip's bytes stay well inside what one zlib call and one chunk can take.
constexpr qsizetype kMaxStripBytes = qsizetype(1) << 30;
constexpr int kMaxThreads = 8;

qsizetype packedRowBytes(int width, bool opaque) {
    return 1 + qsizetype(width) * (opaque ? 3 : 4);
}

// One row as the file holds it: filter type 0 (none), then R, G, B and, unless opaque, A.
void packRow(const QImage& image, int y, bool opaque, uchar* out) {
    out[0] = 0;
    if (!opaque) {
        std::memcpy(out + 1, image.constScanLine(y), static_cast<size_t>(image.width()) * 4);
        return;
    }
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    uchar* rgb = out + 1;
    // The width is read once: QImage's accessor is a call the loop could not otherwise lift.
    const int width = image.width();
    for (int x = 0; x < width; ++x, rgb += 3) {
        rgb[0] = static_cast<uchar>(qRed(pixels[x]));
        rgb[1] = static_cast<uchar>(qGreen(pixels[x]));
        rgb[2] = static_cast<uchar>(qBlue(pixels[x]));
    }
}

void packRows(const QImage& image, int first, int end, bool opaque, uchar* out) {
    const qsizetype rowBytes = packedRowBytes(image.width(), opaque);
    for (int y = first; y < end; ++y, out += rowBytes)
        packRow(image, y, opaque, out);
}

struct Strip {
    int firstRow = 0;
    int endRow = 0;
    QByteArray deflated;
    uLong adler = 1;
    qsizetype length = 0;
};

// What one thread keeps from strip to strip: memory met for the first time costs a page fault per
// page, which on some machines is dearer than deflating what it holds. Rows are packed a few at a
// time into one small buffer and the deflate state is reset rather than made again.
class StripDeflater {
public:
    StripDeflater() = default;
    ~StripDeflater() {
        if (ready_)
            deflateEnd(&stream_);
    }
    StripDeflater(const StripDeflater&) = delete;
    StripDeflater& operator=(const StripDeflater&) = delete;

    // Deflates rows [firstRow, endRow) as raw deflate blocks that end on a byte boundary (the last
    // strip ends the stream), after the packed rows before them as the dictionary.
    bool deflateStrip(const QImage& image, bool opaque, bool last, Strip& strip) {
        const qsizetype rowBytes = packedRowBytes(image.width(), opaque);
        const int chunkRows = static_cast<int>(std::max<qsizetype>(1, kChunkBytes / rowBytes));
        const int rowsBack =
            static_cast<int>(std::min<qsizetype>(strip.firstRow, (kWindowBytes + rowBytes - 1) / rowBytes));
        rows_.resize(static_cast<size_t>(rowBytes * std::max(chunkRows, rowsBack)));
        if (!ready_) {
            if (deflateInit2(&stream_, PngEncoder::compressionLevel, Z_DEFLATED, -15, 8,
                             Z_DEFAULT_STRATEGY) != Z_OK)
                return false;
            ready_ = true;
        } else if (deflateReset(&stream_) != Z_OK) {
            return false;
        }
        if (rowsBack > 0) {
            packRows(image, strip.firstRow - rowsBack, strip.firstRow, opaque, rows_.data());
            const size_t packed = static_cast<size_t>(rowBytes * rowsBack);
            const size_t keep = std::min(packed, static_cast<size_t>(kWindowBytes));
            if (deflateSetDictionary(&stream_, rows_.data() + packed - keep, static_cast<uInt>(keep)) != Z_OK)
                return false;
        }
        strip.length = rowBytes * (strip.endRow - strip.firstRow);
        strip.adler = 1;
        // Screenshots mostly deflate to a tenth or less; the buffer doubles when they do not.
        strip.deflated.resize(std::max<qsizetype>(strip.length / 8, 4096));
        for (int y = strip.firstRow; y < strip.endRow; y += chunkRows) {
            const int end = std::min(strip.endRow, y + chunkRows);
            packRows(image, y, end, opaque, rows_.data());
            const size_t packed = static_cast<size_t>(rowBytes * (end - y));
            strip.adler = adler32_z(strip.adler, rows_.data(), packed);
            stream_.next_in = rows_.data();
            stream_.avail_in = static_cast<uInt>(packed);
            const int flush = end < strip.endRow ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
            if (!deflateChunk(flush, strip.deflated))
                return false;
        }
        strip.deflated.resize(qsizetype(stream_.total_out));
        return true;
    }

private:
    // Feeds the input set on the stream to deflate, growing `out` as it fills.
    bool deflateChunk(int flush, QByteArray& out) {
        while (true) {
            const qsizetype written = qsizetype(stream_.total_out);
            if (written == out.size())
                out.resize(written * 2);
            stream_.next_out = reinterpret_cast<Bytef*>(out.data()) + written;
            stream_.avail_out = static_cast<uInt>(out.size() - written);
            const int result = deflate(&stream_, flush);
            if (result == Z_STREAM_ERROR)
                return false;
            if (flush == Z_FINISH ? result == Z_STREAM_END
                                  : stream_.avail_in == 0 && (flush == Z_NO_FLUSH || stream_.avail_out > 0))
                return true;
        }
    }

    // Packed rows fed to deflate at a time.
    static constexpr qsizetype kChunkBytes = qsizetype(64) << 10;

    z_stream stream_{};
    bool ready_ = false;
    std::vector<uchar> rows_;
};

void appendBigEndian(QByteArray& out, quint32 value) {
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

// A chunk whose data is `pieces` one after another.
void appendChunk(QByteArray& out, const char* type, std::initializer_list<std::string_view> pieces) {
    qsizetype length = 0;
    for (std::string_view piece : pieces)
        length += qsizetype(piece.size());
    appendBigEndian(out, static_cast<quint32>(length));
    uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(type), 4);
    out.append(type, 4);
    for (std::string_view piece : pieces) {
        // zlib takes a null buffer as a request for the initial value, which would start over.
        if (piece.empty())
            continue;
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece.data()), piece.size());
        out.append(piece.data(), qsizetype(piece.size()));
    }
    appendBigEndian(out, static_cast<quint32>(crc));
}

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

} // namespace

int PngEncoder::rowsPerStrip(qsizetype rowBytes) {
    return static_cast<int>(std::max<qsizetype>(1, kStripBytes / std::max<qsizetype>(1, rowBytes)));
}

std::optional<QByteArray> PngEncoder::encode(const QImage& image, bool opaque, int threads, int stripRows) {
    const int width = image.width();
    const int height = image.height();
    if (image.isNull() || width <= 0 || height <= 0)
        return std::nullopt;
    const qsizetype rowBytes = packedRowBytes(width, opaque);
    int rows = stripRows > 0 ? stripRows : rowsPerStrip(rowBytes);
    rows =
        static_cast<int>(std::clamp<qsizetype>(rows, 1, std::max<qsizetype>(1, kMaxStripBytes / rowBytes)));
    std::vector<Strip> strips(static_cast<size_t>((height + rows - 1) / rows));
    for (size_t i = 0; i < strips.size(); ++i) {
        strips[i].firstRow = static_cast<int>(i) * rows;
        strips[i].endRow = std::min(height, strips[i].firstRow + rows);
    }

    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        try {
            StripDeflater deflater;
            for (size_t i = next++; i < strips.size() && !failed; i = next++) {
                if (!deflater.deflateStrip(image, opaque, i + 1 == strips.size(), strips[i]))
                    failed = true;
            }
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    };
    // Half the cores by default: the rest stay free for the display server and the app's own
    // drawing, and on a busy machine more threads only wait their turn.
    int workers = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency() / 2);
    workers = std::clamp(workers, 1, std::min<int>(kMaxThreads, static_cast<int>(strips.size())));
    std::vector<std::thread> helpers;
    try {
        for (int i = 1; i < workers; ++i)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer helpers than asked for: the strips left are deflated by those there are.
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    if (failed)
        return std::nullopt;

    try {
        QByteArray out;
        qsizetype deflatedBytes = 0;
        for (const Strip& strip : strips)
            deflatedBytes += strip.deflated.size();
        out.reserve(deflatedBytes + 64 + 12 * qsizetype(strips.size()));
        out.append("\x89PNG\r\n\x1a\n", 8);
        QByteArray header;
        appendBigEndian(header, static_cast<quint32>(width));
        appendBigEndian(header, static_cast<quint32>(height));
        // Bit depth 8; colour type RGB (2) or RGBA (6); deflate; filters per row; not interlaced.
        const char rest[5] = {8, char(opaque ? 2 : 6), 0, 0, 0};
        header.append(rest, 5);
        appendChunk(out, "IHDR", {view(header)});

        // The zlib stream: its header (deflate, 32K window, a fast level), the strips, the Adler-32
        // of all the rows, split into one data chunk per strip.
        uLong adler = 1;
        for (const Strip& strip : strips)
            adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.length));
        QByteArray trailer;
        appendBigEndian(trailer, static_cast<quint32>(adler));
        const std::string_view zlibHeader("\x78\x5e", 2);
        for (size_t i = 0; i < strips.size(); ++i) {
            const std::string_view before = i == 0 ? zlibHeader : std::string_view();
            const std::string_view after = i + 1 == strips.size() ? view(trailer) : std::string_view();
            appendChunk(out, "IDAT", {before, view(strips[i].deflated), after});
        }
        appendChunk(out, "IEND", {});
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace vantorell
