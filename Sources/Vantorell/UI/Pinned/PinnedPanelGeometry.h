#pragma once

#include <QRect>
#include <QSize>

namespace vantorell {

// The smallest a pinned panel becomes when the user resizes it.
inline constexpr QSize pinnedPanelMinimumSize(140, 90);

// Where a new pinned panel opens, in Qt's global coordinates: the image at its size in points
// (`scale` is the screen's device pixel ratio, taken as 1 below 1), shrunk to at most 55 % of the
// `available` geometry and never enlarged, then at least 180 x 120; centred in `available` and
// moved 24 points right and down for each of the `openCount` pins already open, starting over
// after six. The frame's size is also the ratio the panel keeps.
QRect pinnedPanelGeometry(QSize imagePixels, const QRect& available, double scale, int openCount);

// `proposed` brought to the `ratio` of width to height and to at least `minimum`. The side that
// moved further from `previous` leads and the other follows, so that dragging one edge resizes
// the panel in both directions.
QSize constrainToAspect(QSize proposed, QSize previous, QSize ratio, QSize minimum = pinnedPanelMinimumSize);

} // namespace vantorell
