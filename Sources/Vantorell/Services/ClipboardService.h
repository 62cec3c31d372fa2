#pragma once

#include <QByteArray>
#include <QImage>

#include <functional>

namespace vantorell {

// Puts images on the clipboard, as PNG and as TIFF.
class ClipboardService {
public:
    using PngEncoder = std::function<QByteArray(const QImage&)>;

    // Clears the clipboard, then offers `image` as "image/png" and "image/tiff". Returns whether
    // either could be written; a format that cannot be encoded is left out.
    static bool copyImage(const QImage& image);
    // The same with another PNG encoder, which reports failure by throwing.
    static bool copyImage(const QImage& image, const PngEncoder& encodePng);
};

} // namespace vantorell
