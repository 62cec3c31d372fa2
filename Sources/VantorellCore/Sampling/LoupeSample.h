#pragma once

#include "VantorellCore/Models/ColorRGBA.h"
#include "VantorellCore/Sampling/SampledPixelColor.h"

#include <QList>

namespace vantorell {

// The colours around one pixel for the magnifier: 2·radius + 1 rows from the top, each from the
// left; the centre pixel sits at grid[radius][radius].
struct LoupeSample {
    SampledPixelColor centerColor;
    QList<QList<ColorRGBA>> grid;
    int radius = 0;

    bool operator==(const LoupeSample&) const = default;
};

} // namespace vantorell
