#pragma once

#include "VantorellCore/Models/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>

namespace vantorell {

// The annotator's tools, in toolbar order. The raw value doubles as the tool's identifier.
enum class AnnotationTool {
    select,
    arrow,
    rectangle,
    roundedBox,
    stepBadge,
    pen,
    highlighter,
    text,
    spotlight,
    pixelate,
    blur,
    ruler,
    eyedropper,
    crop,
};

template <> struct EnumCases<AnnotationTool> {
    static constexpr std::array all{
        AnnotationTool::select,      AnnotationTool::arrow,     AnnotationTool::rectangle,
        AnnotationTool::roundedBox,  AnnotationTool::stepBadge, AnnotationTool::pen,
        AnnotationTool::highlighter, AnnotationTool::text,      AnnotationTool::spotlight,
        AnnotationTool::pixelate,    AnnotationTool::blur,      AnnotationTool::ruler,
        AnnotationTool::eyedropper,  AnnotationTool::crop,
    };
};

QString rawValue(AnnotationTool tool);
QString displayName(AnnotationTool tool);
// Name of the symbol the toolbar shows; the UI maps it to an icon.
QString symbolName(AnnotationTool tool);

inline size_t qHash(AnnotationTool tool, size_t seed = 0) noexcept {
    return ::qHash(int(tool), seed);
}

} // namespace vantorell
