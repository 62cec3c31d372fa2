#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

namespace vantorell::AreaAverageScaler {

// Shrinking a picture by averaging, for every pixel of the smaller one, the part of the picture it
// covers, partly covered pixels by the part they contribute. Each pixel depends only on what it
// covers, so a part of the result can be computed alone and matches the same part computed with
// the rest: a picture that changed in one place is shrunk again only there.

// Whether `source` can be shrunk to `size` here: neither side grows, and the format is
// premultiplied 32-bit (opaque RGB32 included), in which averaging the bytes averages the colours.
bool canScale(const QImage& source, QSize size);

// Pixels `area` of `source` shrunk to `size`, written to `target`: the top-left pixel of the whole
// result, with `bytesPerLine` between rows. `area` lies within `size`. Strips of rows are shrunk on
// the thread pool's threads.
void scaleInto(const QImage& source, QSize size, const QRect& area, uchar* target, qsizetype bytesPerLine);

// `source` shrunk to `size`, in the source's format.
QImage scaled(const QImage& source, QSize size);

// The pixels of a result of `size` that depend on pixels `changed` of `source`.
QRect areaDependingOn(QSize sourceSize, QSize size, const QRect& changed);

} // namespace vantorell::AreaAverageScaler
