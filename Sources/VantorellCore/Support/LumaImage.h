#pragma once

#include <QImage>

namespace vantorell {

// 8-bit grey images for recognisers. Qt's own conversion to Grayscale8 goes through colour
// management (linear light and back) and costs tens of milliseconds on a full-HD screen; readers of
// text and codes only need the contrast, which integer luma on the stored values keeps.
namespace LumaImage {

// The image as opaque Grayscale8, transparent parts shown over white, with the luma weights
// 77/150/29 of 256 (0.299, 0.587, 0.114). A Grayscale8 image comes back as it is.
QImage overWhite(const QImage& image);

} // namespace LumaImage

} // namespace vantorell
