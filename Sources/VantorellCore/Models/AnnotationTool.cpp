#include "VantorellCore/Models/AnnotationTool.h"

#include <iterator>

namespace vantorell {

namespace {

struct ToolInfo {
    const char16_t* raw;
    const char16_t* displayName;
    const char16_t* symbol;
};

// Indexed by the enumeration's value.
constexpr ToolInfo kTools[] = {
    {u"select", u"Select", u"cursorarrow"},
    {u"arrow", u"Arrow", u"arrow.up.right"},
    {u"rectangle", u"Rectangle", u"rectangle"},
    {u"roundedBox", u"Rounded", u"rectangle.roundedtop"},
    {u"stepBadge", u"Step", u"1.circle.fill"},
    {u"pen", u"Pen", u"pencil.tip"},
    {u"highlighter", u"Highlight", u"highlighter"},
    {u"text", u"Text", u"textformat"},
    {u"spotlight", u"Spotlight", u"sun.max.circle"},
    {u"pixelate", u"Pixelate", u"squareshape.split.3x3"},
    {u"blur", u"Blur", u"drop.halffull"},
    {u"ruler", u"Ruler", u"ruler"},
    {u"eyedropper", u"Color", u"eyedropper"},
    {u"crop", u"Crop", u"crop"},
};
static_assert(std::size(kTools) == EnumCases<AnnotationTool>::all.size());

const ToolInfo& info(AnnotationTool tool) {
    return kTools[static_cast<int>(tool)];
}

} // namespace

QString rawValue(AnnotationTool tool) {
    return QString::fromUtf16(info(tool).raw);
}
QString displayName(AnnotationTool tool) {
    return QString::fromUtf16(info(tool).displayName);
}
QString symbolName(AnnotationTool tool) {
    return QString::fromUtf16(info(tool).symbol);
}

} // namespace vantorell
