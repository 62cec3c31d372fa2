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
    for (int x = 0; x < image.width(); ++x, rgb += 3) {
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

// Deflates rows [firstRow, endRow) as raw deflate blocks that end on a byte boundary (the last
// strip ends the stream), after the packed rows before them as the dictionary.
bool deflateStrip(const QImage& image, bool opaque, bool last, Strip& strip) {
    const qsizetype rowBytes = packedRowBytes(image.width(), opaque);
    std::vector<uchar> raw(static_cast<size_t>(rowBytes * (strip.endRow - strip.firstRow)));
    packRows(image, strip.firstRow, strip.endRow, opaque, raw.data());
    strip.length = qsizetype(raw.size());
    strip.adler = adler32_z(1, raw.data(), raw.size());

    z_stream stream{};
    if (deflateInit2(&stream, PngEncoder::compressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool ok = true;
    if (strip.firstRow > 0) {
        const int rowsBack =
            static_cast<int>(std::min<qsizetype>(strip.firstRow, (kWindowBytes + rowBytes - 1) / rowBytes));
        std::vector<uchar> before(static_cast<size_t>(rowBytes * rowsBack));
        packRows(image, strip.firstRow - rowsBack, strip.firstRow, opaque, before.data());
        const size_t keep = std::min(before.size(), static_cast<size_t>(kWindowBytes));
        ok = deflateSetDictionary(&stream, before.data() + before.size() - keep, static_cast<uInt>(keep)) ==
             Z_OK;
    }
    // The bound holds for one finishing call; the flush adds an empty stored block at most.
    strip.deflated.resize(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(raw.size()))) + 64);
    stream.next_in = raw.data();
    stream.avail_in = static_cast<uInt>(raw.size());
    int result = Z_OK;
    while (ok) {
        const qsizetype written = qsizetype(stream.total_out);
        if (written == strip.deflated.size())
            strip.deflated.resize(written * 2);
        stream.next_out = reinterpret_cast<Bytef*>(strip.deflated.data()) + written;
        stream.avail_out = static_cast<uInt>(strip.deflated.size() - written);
        result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (result == Z_STREAM_ERROR)
            ok = false;
        else if (last ? result == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out > 0)
            break;
    }
    strip.deflated.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return ok;
}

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
        for (size_t i = next++; i < strips.size() && !failed; i = next++) {
            try {
                if (!deflateStrip(image, opaque, i + 1 == strips.size(), strips[i]))
                    failed = true;
            } catch (const std::bad_alloc&) {
                failed = true;
            }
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
