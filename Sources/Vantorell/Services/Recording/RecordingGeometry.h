#pragma once

#include "Platform/Media/MediaSample.h"

#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>
#include <vector>

namespace vantorell {

// The sizes and times a recording is made of: the area recorded, the pixel sizes of its MP4 and
// GIF frames, and how long each GIF frame is shown.
class RecordingGeometry {
public:
    // The area actually recorded, in points of the display: `rect`'s intersection with a display
    // of `display` points, widened inwards to 16 points on a side where less of it shows; none
    // (the whole display) when a side of `rect` is under 16 points.
    static std::optional<QRectF> clampedArea(const QRectF& rect, const QSizeF& display);
    // The MP4 frame size of an area of `points` at `scale`: rounded, then made even.
    static QSize mp4PixelSize(const QSizeF& points, double scale);
    // The GIF's scale: its longer side at most 1100 pixels, never above the screen's own pixels.
    static double gifScale(const QSizeF& points, double scale);
    static QSize gifPixelSize(const QSizeF& points, double scale);
    // The delay of each GIF frame: the recording spread evenly, within 0.05 and 0.18 seconds.
    static double gifFrameDelay(double duration, int frameCount);
    // How long each GIF frame taken at `times` is shown, in seconds: until the next frame, the
    // last one until `endTime`.
    static std::vector<double> gifFrameDurations(const std::vector<platform::MediaTime>& times,
                                                 platform::MediaTime endTime);
    // A length in pixels, rounded, never negative.
    static int roundedSide(double value);

    static constexpr double minimumAreaSide = 16.0;
    static constexpr int gifMaxDimension = 1100;
};

} // namespace vantorell
