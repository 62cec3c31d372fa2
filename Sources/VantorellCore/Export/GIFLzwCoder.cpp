#include "VantorellCore/Export/GIFLzwCoder.h"

#include <algorithm>

namespace vantorell {

void GIFLzwCoder::append(QByteArray& out, int minimumCodeSize, const std::uint8_t* pixels, size_t count) {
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
        put(std::uint8_t(bitBuffer_));
    flushBlock();
    out.append(char(0));
}

void GIFLzwCoder::restart() {
    std::fill(keys_.begin(), keys_.end(), 0);
    nextCode_ = clearCode_ + 2;
    codeBits_ = minimumCodeSize_ + 1;
}

void GIFLzwCoder::putCode(int code) {
    bitBuffer_ |= quint32(code) << bitCount_;
    bitCount_ += codeBits_;
    while (bitCount_ >= 8) {
        put(std::uint8_t(bitBuffer_ & 0xff));
        bitBuffer_ >>= 8;
        bitCount_ -= 8;
    }
    if (nextCode_ >= (1 << codeBits_) && codeBits_ < 12)
        ++codeBits_;
}

void GIFLzwCoder::put(std::uint8_t byte) {
    block_.push_back(byte);
    if (block_.size() == 255)
        flushBlock();
}

void GIFLzwCoder::flushBlock() {
    if (block_.empty())
        return;
    out_->append(char(block_.size()));
    out_->append(reinterpret_cast<const char*>(block_.data()), qsizetype(block_.size()));
    block_.clear();
}

} // namespace vantorell
