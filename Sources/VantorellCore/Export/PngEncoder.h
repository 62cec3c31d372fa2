#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace vantorell {

// Writes PNG files from 32-bit images on several threads at once. The rows are cut into strips
// that are deflated side by side, each primed with the end of the strip before it so matches
// still reach across the cut, and joined into the one zlib stream the file holds. Opaque images
// are written as RGB, others as RGBA with straight alpha.
class PngEncoder {
public:
    // Rows per strip for rows of `rowBytes` bytes: about a megabyte of pixels each.
    static int rowsPerStrip(qsizetype rowBytes);

    // The file's bytes, or none when memory runs short. `image` must be RGB32, ARGB32 or ARGB32
    // premultiplied when `opaque`, RGBA8888 otherwise. `threads` 0 means half the cores; `stripRows`
    // 0 means rowsPerStrip.
    static std::optional<QByteArray> encode(const QImage& image, bool opaque, int threads = 0,
                                            int stripRows = 0);

    // Screenshots are mostly flat areas and text, where deflate's own matching beats the row
    // filters: unfiltered rows at a fast level come out smaller than libpng's defaults (adaptive
    // filters, level 6) in about a quarter of the time (see bench/png_encode_bench).
    static constexpr int compressionLevel = 2;
};

} // namespace vantorell
