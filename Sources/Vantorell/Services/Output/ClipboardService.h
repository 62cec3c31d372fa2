#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>

namespace vantorell {

// The one user of the clipboard in the application: images as PNG and TIFF, text, files.
//
// An image is offered rather than written: copying encodes nothing on the calling thread. Its
// bytes are made when a paste asks for a format, in this program or another, and kept for later
// pastes: the PNG from an encoding started on a worker thread (a paste that comes before the
// worker has started it encodes it while it waits), the TIFF then and there. The clipboard holds
// everything it needs for as long as it holds the image.
class ClipboardService {
public:
    using PngEncoder = std::function<QByteArray(const QImage&)>;
    // Hands out the PNG of an image, waiting for an encoding under way; throws when there is none.
    using PngSource = std::function<QByteArray()>;

    // Clears the clipboard, then offers `image` as "image/png" and "image/tiff", the PNG encoded
    // at once on a worker thread. A format that cannot be encoded is left out of the offer.
    // Returns whether anything is offered: nothing for an image without pixels.
    static bool copyImage(const QImage& image);
    // The same with another PNG encoder, which reports failure by throwing.
    static bool copyImage(const QImage& image, const PngEncoder& encodePng);
    // The same with the PNG of an encoding already under way.
    static bool copyImage(const QImage& image, PngSource png);
    // Clears the clipboard, then offers `text` as plain text alone.
    static void copyText(const QString& text);
    // Clears the clipboard, then offers the file at `url` (a file manager pastes the file).
    static void copyFileURL(const QUrl& url);
};

} // namespace vantorell
