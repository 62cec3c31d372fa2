#include "Vantorell/Services/Recording/RecordingGeometry.h"

#include "VantorellCore/Support/Rounding.h"

#include <algorithm>
#include <climits>

namespace vantorell {

namespace {

constexpr double kMinimumGIFDelay = 0.05;
constexpr double kMaximumGIFDelay = 0.18;

} // namespace

int RecordingGeometry::roundedSide(double value) {
    return roundedToInt(value, 0, INT_MAX, 0);
}

std::optional<QRectF> RecordingGeometry::clampedArea(const QRectF& rect, const QSizeF& display) {
    const QRectF area = rect.normalized();
    if (area.width() < minimumAreaSide || area.height() < minimumAreaSide)
        return std::nullopt;
    const double x = std::max(0.0, std::min(display.width() - minimumAreaSide, area.left()));
    const double y = std::max(0.0, std::min(display.height() - minimumAreaSide, area.top()));
    const double right = std::max(x + minimumAreaSide, std::min(display.width(), area.right()));
    const double bottom = std::max(y + minimumAreaSide, std::min(display.height(), area.bottom()));
    return QRectF(x, y, right - x, bottom - y);
}

QSize RecordingGeometry::mp4PixelSize(const QSizeF& points, double scale) {
    return QSize(madeEven(roundedSide(points.width() * scale)),
                 madeEven(roundedSide(points.height() * scale)));
}

double RecordingGeometry::gifScale(const QSizeF& points, double scale) {
    const double longest = std::max(points.width(), points.height());
    const double fitting = longest >= 1.0 ? gifMaxDimension / longest : double(gifMaxDimension);
    return std::min(fitting, scale);
}

QSize RecordingGeometry::gifPixelSize(const QSizeF& points, double scale) {
    return mp4PixelSize(points, gifScale(points, scale));
}

double RecordingGeometry::gifFrameDelay(double duration, int frameCount) {
    return std::max(std::min(duration / std::max(frameCount, 1), kMaximumGIFDelay), kMinimumGIFDelay);
}

std::vector<double> RecordingGeometry::gifFrameDurations(const std::vector<platform::MediaTime>& times,
                                                         platform::MediaTime endTime) {
    std::vector<double> durations;
    durations.reserve(times.size());
    for (std::size_t index = 0; index < times.size(); ++index) {
        const platform::MediaTime until = index + 1 < times.size() ? times[index + 1] : endTime;
        durations.push_back(double(std::max<platform::MediaTime>(until - times[index], 0)) / 1e6);
    }
    return durations;
}

} // namespace vantorell
