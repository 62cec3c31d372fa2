#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>

namespace vantorell {

// The one writer of the clipboard: images as PNG and TIFF, text, files.
class ClipboardService {
public:
    using PngEncoder = std::function<QByteArray(const QImage&)>;

    // Clears the clipboard, then offers `image` as "image/png" and "image/tiff". Returns whether
    // either could be written; a format that cannot be encoded is left out.
    static bool copyImage(const QImage& image);
    // The same with another PNG encoder, which reports failure by throwing.
    static bool copyImage(const QImage& image, const PngEncoder& encodePng);
    // Clears the clipboard, then offers `text` as plain text.
    static void copyText(const QString& text);
    // Clears the clipboard, then offers the file at `url` (a file manager pastes the file).
    static void copyFileURL(const QUrl& url);
};

} // namespace vantorell
