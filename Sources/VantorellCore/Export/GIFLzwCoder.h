#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantorell {

// The LZW coder of GIF image data, writing what giflib's coder writes, byte for byte. Screen frames
// send long runs of one index (transparent pixels, flat areas), so every pixel costs one lookup in a
// table of its own, probed inline: giflib's coder called out of the library for each pixel and took
// as long as the palette mapping.
class GIFLzwCoder {
public:
    // Appends the image data of `count` indices, each below 2^`minimumCodeSize`: the code size,
    // the codes in sub-blocks of up to 255 bytes, and the empty block that ends them.
    void append(QByteArray& out, int minimumCodeSize, const std::uint8_t* pixels, size_t count);

private:
    static constexpr int kTableBits = 13;
    static constexpr size_t kTableSize = size_t(1) << kTableBits;
    // Codes are at most 12 bits; the table is started again before the last one is taken.
    static constexpr int kLastCode = 4095;

    void restart();

    // Writes `code` in the current width, which grows once the next code to be given needs more
    // bits, as decoders expect it.
    void putCode(int code);

    void put(std::uint8_t byte);

    void flushBlock();

    QByteArray* out_ = nullptr;
    std::vector<quint32> keys_ = std::vector<quint32>(kTableSize, 0);
    std::vector<quint16> codes_ = std::vector<quint16>(kTableSize, 0);
    std::vector<std::uint8_t> block_;
    quint32 bitBuffer_ = 0;
    int bitCount_ = 0;
    int minimumCodeSize_ = 8;
    int clearCode_ = 256;
    int nextCode_ = 258;
    int codeBits_ = 9;
};

} // namespace vantorell
