#include "VantorellCore/Export/GIFLzwCoder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vantorell {
namespace {

int appendToBytes(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// The image data giflib writes for `indices` as one frame of `indices.size()` x 1 pixels under a
// global colour table of 2^`colorBits` entries: what follows the frame's descriptor up to the
// file's trailer.
QByteArray giflibImageData(const std::vector<std::uint8_t>& indices, int colorBits) {
    QByteArray bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, appendToBytes, &error);
    if (!gif) {
        ADD_FAILURE() << "EGifOpen failed: " << error;
        return {};
    }
    const int colors = 1 << colorBits;
    std::vector<GifColorType> table(size_t(colors), GifColorType{0, 0, 0});
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(GifMakeMapObject(colors, table.data()),
                                                                   GifFreeMapObject);
    const int width = int(indices.size());
    std::vector<GifPixelType> line(indices.begin(), indices.end());
    const bool written = EGifPutScreenDesc(gif, width, 1, colorBits, 0, map.get()) != GIF_ERROR &&
                         EGifPutImageDesc(gif, 0, 0, width, 1, false, nullptr) != GIF_ERROR &&
                         EGifPutLine(gif, line.data(), width) != GIF_ERROR;
    EGifCloseFile(gif, &error);
    if (!written) {
        ADD_FAILURE() << "giflib could not write the frame";
        return {};
    }
    // Header (6), screen descriptor (7), colour table, image descriptor (10); the trailer (1) last.
    const qsizetype start = 6 + 7 + 3 * colors + 10;
    return bytes.mid(start, bytes.size() - start - 1);
}

// Index sequences that take the coder through its cases: a table that fills and starts over (long
// runs grow it slowly, noise fast), codes that widen at each power of two, a single pixel, and
// every code size a colour table can have.
TEST(GIFLzwCoderTest, WritesWhatGiflibWritesByteForByte) {
    struct Case {
        const char* name;
        int colorBits;
        std::vector<std::uint8_t> indices;
    };
    std::uint32_t state = 2024;
    const auto noise = [&state](size_t count, int colors) {
        std::vector<std::uint8_t> indices(count);
        for (std::uint8_t& index : indices) {
            state = state * 1664525u + 1013904223u;
            index = std::uint8_t((state >> 16) % unsigned(colors));
        }
        return indices;
    };
    const auto runs = [&state](size_t count, int colors) {
        std::vector<std::uint8_t> indices;
        while (indices.size() < count) {
            state = state * 1664525u + 1013904223u;
            indices.insert(indices.end(), std::min<size_t>(1 + (state >> 24) % 40, count - indices.size()),
                           std::uint8_t((state >> 8) % unsigned(colors)));
        }
        return indices;
    };
    std::vector<Case> cases = {
        {"one pixel", 1, {1}},
        {"two pixels", 1, {0, 1}},
        {"one long run", 8, std::vector<std::uint8_t>(60000, 7)},
        {"noise over 256 colours", 8, noise(40000, 256)},
        {"runs over 150 colours", 8, runs(50000, 150)},
        {"a rising ramp", 8, {}},
    };
    for (int i = 0; i < 20000; ++i)
        cases.back().indices.push_back(std::uint8_t(i % 256));
    for (int bits = 1; bits <= 7; ++bits) {
        cases.push_back({"noise", bits, noise(30000, 1 << bits)});
        cases.push_back({"runs", bits, runs(30000, 1 << bits)});
    }

    GIFLzwCoder coder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(1 << c.colorBits) + " colours, " +
                     std::to_string(c.indices.size()) + " pixels");
        QByteArray ours;
        // One coder for all: what one frame leaves in it must not reach the next.
        coder.append(ours, std::max(2, c.colorBits), c.indices.data(), c.indices.size());
        const QByteArray theirs = giflibImageData(c.indices, c.colorBits);
        ASSERT_FALSE(theirs.isEmpty());
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_TRUE(ours == theirs);
    }
}

} // namespace
} // namespace vantorell
