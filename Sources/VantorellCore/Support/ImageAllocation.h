#pragma once

#include <QImage>

#include <cstddef>

namespace vantorell {

// Screenshot-sized images (tens to hundreds of megabytes) are made over and over: every render of
// the annotator's preview, every export, every stitch. The first write to fresh memory faults it
// in page by page, which on some machines costs far more than the drawing itself. So large
// images live in 2 MB-aligned memory the kernel is advised to back with huge pages, and the
// memory of a large image that is freed is kept for a few seconds for the next image of about
// the same size. Small images are made as usual.
class ImageAllocation {
public:
    // A new, uninitialised image of 32-bit `format`; null when the size is unusable or memory is
    // short. The image owns its memory.
    static QImage allocate(int width, int height,
                           QImage::Format format = QImage::Format_ARGB32_Premultiplied);

    // `source` in ARGB32 premultiplied form, in memory from allocate(): a plain row copy where the
    // layouts already agree (RGB32 and ARGB32 premultiplied), a conversion otherwise.
    static QImage premultipliedCopy(const QImage& source);

    // Returns the kept memory to the system.
    static void releaseCachedMemory();
    // Bytes of kept memory, for tests and figures.
    static std::size_t cachedBytes();

    static constexpr std::size_t maxCachedBytes = std::size_t(384) << 20;
    static constexpr int keepSeconds = 10;
};

} // namespace vantorell
