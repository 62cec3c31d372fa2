#pragma once

#include <QFont>

namespace vantorell {

enum class FontWeight { Regular, Medium, Semibold, Bold };
// Rounded has no counterpart among the system fonts here and falls back to the default design.
enum class FontDesign { Default, Monospaced, Rounded };

// The system font at `size` logical pixels. Sizes throughout the UI are given in logical pixels;
// a plain point size would come out a third larger at 96 dpi.
QFont themeFont(double size, FontWeight weight = FontWeight::Regular,
                FontDesign design = FontDesign::Default);

} // namespace vantorell
