#pragma once

#include "Platform/Media/FFmpegHandles.h"

#include <QImage>

namespace vantorell::platform {

// Converts rows [firstRow, endRow) of a BGRA picture of the frame's size, whose sides are even, to
// the frame's YUV 4:2:0 planes: full-range RGB to limited-range BT.709, each colour sample the mean
// of its 2x2 pixels; both rows are even. Each pair of rows comes out the same whatever else is
// converted with it, so a band of a picture converts as the whole picture does. A recording's
// pictures keep their size, and converting them at the same size this way costs a fraction of the
// general scaler's path.
void convertBgraToYuv420(const QImage& image, int firstRow, int endRow, AVFrame* frame);

} // namespace vantorell::platform
