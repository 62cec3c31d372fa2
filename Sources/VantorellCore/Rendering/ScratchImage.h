#pragma once

#include <QImage>

#include <vector>

namespace vantorell {

// Per-thread memory for the short-lived images of one drawing step (shadow masks, blur lines), so
// that drawing dozens of items does not fault in fresh memory for each of them. A scratch image
// stays valid until the next call with the same store; stores larger than `keepLimit` bytes are
// let go after use.
class ScratchImage {
public:
    static constexpr std::size_t keepLimit = std::size_t(16) << 20;

    // An uninitialised image of `size` viewing `store`, grown as needed. Alpha8 or 32-bit formats.
    static QImage view(std::vector<uchar>& store, const QSize& size, QImage::Format format);
    // Frees `store` when it grew past the limit.
    static void trim(std::vector<uchar>& store);
};

} // namespace vantorell
