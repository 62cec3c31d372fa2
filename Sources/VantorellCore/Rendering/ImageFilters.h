#pragma once

#include <QImage>
#include <QPointF>

namespace vantorell {

// Small filters for redaction and shadows. Each works on the image it is given (a region, never
// the whole capture) and treats pixels past the edges as copies of the edge pixels, so a
// blurred region does not fade towards its borders.
class ImageFilters {
public:
    // Gaussian blur with standard deviation `sigma` (three box passes), for ARGB32 premultiplied
    // or Alpha8 images. Works in place; sigma below 0.5 leaves the image as it is.
    static void gaussianBlur(QImage& image, double sigma);
    // How many pixels past a pixel its blur with `sigma` reaches.
    static int gaussianBlurReach(double sigma);

    // Square cells of `cellSize` pixels on a grid whose lines pass through `gridOrigin` (in the
    // image's own coordinates); each cell takes the average colour of its pixels.
    static QImage pixelate(const QImage& image, double cellSize, const QPointF& gridOrigin);
};

} // namespace vantorell
