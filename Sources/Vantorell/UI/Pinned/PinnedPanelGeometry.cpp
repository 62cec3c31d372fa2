#include "Vantorell/UI/Pinned/PinnedPanelGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vantorell {

namespace {

constexpr double largestShareOfScreen = 0.55;
constexpr int smallestWidth = 180;
constexpr int smallestHeight = 120;
constexpr int cascadeStep = 24;
constexpr int cascadeLength = 6;

} // namespace

QRect pinnedPanelGeometry(QSize imagePixels, const QRect& available, double scale, int openCount) {
    const double k = scale < 1.0 ? 1.0 : scale;
    const double pointsWidth = imagePixels.width() / k;
    const double pointsHeight = imagePixels.height() / k;
    const double fit =
        std::min({largestShareOfScreen * available.width() / std::max(pointsWidth, 1.0),
                  largestShareOfScreen * available.height() / std::max(pointsHeight, 1.0), 1.0});
    // Rounded first, then floored: a tiny image keeps margins inside a panel of the smallest size.
    const int width = std::max(int(std::lround(pointsWidth * fit)), smallestWidth);
    const int height = std::max(int(std::lround(pointsHeight * fit)), smallestHeight);
    const int offset = cascadeStep * (std::max(openCount, 0) % cascadeLength);
    const double centreX = available.x() + available.width() / 2.0;
    const double centreY = available.y() + available.height() / 2.0;
    return QRect(int(std::lround(centreX - width / 2.0)) + offset,
                 int(std::lround(centreY - height / 2.0)) + offset, width, height);
}

QSize constrainToAspect(QSize proposed, QSize previous, QSize ratio, QSize minimum) {
    if (ratio.width() <= 0 || ratio.height() <= 0)
        return proposed.expandedTo(minimum);
    const double r = double(ratio.width()) / ratio.height();
    // Changes compared in width units, so that a tall and a wide panel weigh their sides alike.
    const double widthChange = std::abs(proposed.width() - previous.width());
    const double heightChange = std::abs(proposed.height() - previous.height()) * r;
    double width = proposed.width();
    double height = proposed.height();
    if (widthChange >= heightChange)
        height = width / r;
    else
        width = height * r;
    // Grown as a whole until both sides reach the minimum.
    const double grow =
        std::max({1.0, minimum.width() / std::max(width, 1.0), minimum.height() / std::max(height, 1.0)});
    width *= grow;
    height *= grow;
    return QSize(int(std::lround(width)), int(std::lround(height))).expandedTo(minimum);
}

} // namespace vantorell
