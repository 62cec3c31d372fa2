#include "VantorellCore/Models/AnnotationTool.h"
#include "VantorellCore/Models/BeautifierPreset.h"
#include "VantorellCore/Models/RedactionStyle.h"

#include "Models/ModelPrinters.h"

#include <gtest/gtest.h>

#include <QSet>

namespace vantorell {
namespace {

TEST(AnnotationToolTest, RawValuesRoundTripAndParsingIsExact) {
    QSet<QString> raws;
    for (AnnotationTool tool : allCases<AnnotationTool>()) {
        SCOPED_TRACE(rawValue(tool).toStdString());
        EXPECT_EQ(fromRawValue<AnnotationTool>(rawValue(tool)), tool);
        EXPECT_FALSE(displayName(tool).isEmpty());
        EXPECT_FALSE(symbolName(tool).isEmpty());
        raws.insert(rawValue(tool));
    }
    EXPECT_EQ(raws.size(), 14);
    EXPECT_EQ(allCases<AnnotationTool>().front(), AnnotationTool::select);
    EXPECT_EQ(allCases<AnnotationTool>().back(), AnnotationTool::crop);

    EXPECT_EQ(fromRawValue<AnnotationTool>(u"stepBadge"), AnnotationTool::stepBadge);
    for (const char16_t* bad : {u"Select", u"freehandPen", u"", u"pen "}) {
        SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
        EXPECT_EQ(fromRawValue<AnnotationTool>(bad), std::nullopt);
    }
}

TEST(AnnotationToolTest, NamesThatDifferFromTheRawValue) {
    struct Case {
        AnnotationTool tool;
        const char* displayName;
        const char* symbol;
    };
    const Case cases[] = {
        {AnnotationTool::roundedBox, "Rounded", "rectangle.roundedtop"},
        {AnnotationTool::stepBadge, "Step", "1.circle.fill"},
        {AnnotationTool::highlighter, "Highlight", "highlighter"},
        {AnnotationTool::eyedropper, "Color", "eyedropper"},
        {AnnotationTool::pen, "Pen", "pencil.tip"},
        {AnnotationTool::pixelate, "Pixelate", "squareshape.split.3x3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displayName);
        EXPECT_EQ(displayName(c.tool), QString::fromUtf8(c.displayName));
        EXPECT_EQ(symbolName(c.tool), QString::fromUtf8(c.symbol));
    }
}

TEST(RedactionStyleTest, RawValues) {
    EXPECT_EQ(rawValue(RedactionStyle::pixelate), "pixelate");
    EXPECT_EQ(fromRawValue<RedactionStyle>(u"blur"), RedactionStyle::blur);
    EXPECT_EQ(fromRawValue<RedactionStyle>(u"Blur"), std::nullopt);
    EXPECT_EQ(allCases<RedactionStyle>().size(), 2u);
}

TEST(BeautifierPresetTest, GradientsAndNames) {
    EXPECT_TRUE(gradientColors(BeautifierPreset::transparent).isEmpty());
    EXPECT_EQ(gradientColors(BeautifierPreset::tessoralGoldGradient).size(), 3);
    EXPECT_EQ(gradientColors(BeautifierPreset::fernwhistBlue).last(), ColorRGBA::fernwhistBlue());
    EXPECT_EQ(gradientColors(BeautifierPreset::warmAlabaster).first(),
              ColorRGBA(251 / 255.0, 249 / 255.0, 244 / 255.0, 1));
    EXPECT_EQ(displayName(BeautifierPreset::tessoralGoldGradient), "Tessoral Gold");
    EXPECT_EQ(fromRawValue<BeautifierPreset>(u"warmAlabaster"), BeautifierPreset::warmAlabaster);
    EXPECT_EQ(fromRawValue<BeautifierPreset>(u"Warm Alabaster"), std::nullopt);
    for (BeautifierPreset preset : allCases<BeautifierPreset>()) {
        SCOPED_TRACE(rawValue(preset).toStdString());
        EXPECT_EQ(fromRawValue<BeautifierPreset>(rawValue(preset)), preset);
        for (const ColorRGBA& stop : gradientColors(preset))
            EXPECT_EQ(stop.alpha, 1);
    }
}

} // namespace
} // namespace vantorell
