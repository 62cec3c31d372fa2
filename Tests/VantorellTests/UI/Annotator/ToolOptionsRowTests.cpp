#include "AnnotatorTestSupport.h"
#include "EventLoopWait.h"
#include "UI/UiTestSupport.h"
#include "Vantorell/UI/Annotator/AnnotatorToolbar.h"
#include "Vantorell/UI/Annotator/ToolOptionsControls.h"
#include "Vantorell/UI/Annotator/ToolOptionsRow.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::AnnotatorHarness;

ToolOptionsRow& rowOf(const AnnotatorHarness& harness) {
    return *static_cast<AnnotatorToolbar*>(harness.view->toolbar())->optionsRow();
}

void clickButton(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

TEST(ToolOptionsRowTest, OnlyTheSelectedToolsSectionIsShown) {
    AnnotatorHarness harness;
    ToolOptionsRow& row = rowOf(harness);
    QWidget* const sections[] = {row.pillSection(), row.stepSection(), row.dimSection(),
                                 row.eyedropperSection(), row.rulerSection()};
    const auto sectionOf = [&](AnnotationTool tool) -> QWidget* {
        switch (tool) {
        case AnnotationTool::text:
            return row.pillSection();
        case AnnotationTool::stepBadge:
            return row.stepSection();
        case AnnotationTool::spotlight:
            return row.dimSection();
        case AnnotationTool::eyedropper:
            return row.eyedropperSection();
        case AnnotationTool::ruler:
            return row.rulerSection();
        default:
            return nullptr;
        }
    };
    for (const bool extras : {false, true}) {
        if (extras) {
            harness.engine().setCropRect(ImageRect(10, 10, 100, 100));
            const_cast<AnnotatorViewState&>(harness.state()).autoRedactBanner =
                QStringLiteral("Redacted 2 items");
            emit harness.view->stateChanged();
        }
        for (const AnnotationTool tool : EnumCases<AnnotationTool>::all) {
            SCOPED_TRACE(::testing::Message()
                         << displayName(tool).toStdString() << (extras ? " with extras" : ""));
            harness.engine().setSelectedTool(tool);
            for (QWidget* section : sections)
                EXPECT_EQ(section->isVisible(), section == sectionOf(tool));
            EXPECT_EQ(row.bannerSection()->isVisible(), extras);
            EXPECT_EQ(row.resetCropSection()->isVisible(), extras);
            EXPECT_TRUE(row.sizeText()->isVisible());
        }
    }
    EXPECT_EQ(row.banner()->text(), QStringLiteral("Redacted 2 items"));

    harness.engine().setSelectedTool(AnnotationTool::ruler);
    EXPECT_EQ(static_cast<QLabel*>(row.rulerSection()->findChild<QLabel*>())->text(),
              QStringLiteral("Drag between two points to measure exact W × H pixels & distance"));
}

TEST(ToolOptionsRowTest, SwatchesAndPresetsShowAndSetTheEnginesChoiceWithoutAnUndoStep) {
    AnnotatorHarness harness;
    ToolOptionsRow& row = rowOf(harness);
    AnnotationEditorEngine& engine = harness.engine();
    ASSERT_EQ(row.swatches().size(), 6);
    const char* const names[] = {"Crimson", "Gold", "Blue", "Emerald", "Charcoal", "White"};
    for (qsizetype index = 0; index < row.swatches().size(); ++index) {
        SCOPED_TRACE(names[index]);
        EXPECT_EQ(row.swatches()[index]->colour(), ColorRGBA::defaultSwatches()[index]);
        EXPECT_EQ(row.swatches()[index]->accessibleName(), QString::fromLatin1(names[index]));
        EXPECT_EQ(row.swatches()[index]->isChecked(), index == 0);
    }
    // Selected means exactly equal: a colour a hair off the swatch rings none.
    engine.setSelectedColor(ColorRGBA(ColorRGBA::emerald().red, ColorRGBA::emerald().green,
                                      ColorRGBA::emerald().blue + 0.001, 1));
    for (ColorSwatchButton* swatch : row.swatches())
        EXPECT_FALSE(swatch->isChecked());
    clickButton(row.swatches()[2]);
    EXPECT_EQ(engine.selectedColor(), ColorRGBA::fernwhistBlue());
    EXPECT_TRUE(row.swatches()[2]->isChecked());

    struct Preset {
        double width;
        double diameter;
        const char* tooltip;
    };
    const Preset presets[] = {{2, 5, "Stroke width 2px"},
                              {4, 5, "Stroke width 4px"},
                              {6, 6.9, "Stroke width 6px"},
                              {10, 11.5, "Stroke width 10px"}};
    ASSERT_EQ(row.presets().size(), 4);
    for (qsizetype index = 0; index < 4; ++index) {
        SCOPED_TRACE(presets[index].tooltip);
        StrokePresetButton* preset = row.presets()[index];
        EXPECT_EQ(preset->strokeWidth(), presets[index].width);
        EXPECT_NEAR(StrokePresetButton::dotDiameter(preset->strokeWidth()), presets[index].diameter, 1e-9);
        EXPECT_EQ(preset->toolTip(), QString::fromLatin1(presets[index].tooltip));
        EXPECT_EQ(preset->accessibleName(), preset->toolTip());
        EXPECT_EQ(preset->isChecked(), presets[index].width == 4);
    }
    clickButton(row.presets()[3]);
    EXPECT_EQ(engine.strokeWidth(), 10);
    EXPECT_TRUE(row.presets()[3]->isChecked());
    EXPECT_FALSE(row.presets()[1]->isChecked());
    EXPECT_FALSE(engine.canUndo());

    // The selected swatch is ringed in gold; the others in the hairline.
    const QImage picture = row.grab().toImage();
    ColorSwatchButton* blue = row.swatches()[2];
    const QPoint centre = blue->mapTo(&row, blue->rect().center());
    const double ringRadius = 18 * 1.12 / 2;
    EXPECT_TRUE(testing::pixelNear(picture, QPointF(centre.x() + 0.5, centre.y() + 0.5 - ringRadius + 0.6),
                                   VantTheme::warmGold(), 40));
    EXPECT_TRUE(
        testing::pixelNear(picture, QPointF(centre.x() + 0.5, centre.y() + 0.5), QColor(30, 115, 190), 2));
}

TEST(ToolOptionsRowTest, ThePillBoxAndTheNextBadgeFollowTheEngine) {
    AnnotatorHarness harness;
    ToolOptionsRow& row = rowOf(harness);
    AnnotationEditorEngine& engine = harness.engine();
    engine.setSelectedTool(AnnotationTool::text);
    EXPECT_TRUE(row.pillCheckBox()->isChecked());
    EXPECT_EQ(row.pillCheckBox()->accessibleName(), QStringLiteral("Pill Background"));
    QTest::mouseClick(row.pillCheckBox(), Qt::LeftButton, {}, QPoint(6, row.pillCheckBox()->height() / 2));
    EXPECT_FALSE(engine.textHasPillBackground());
    EXPECT_FALSE(engine.canUndo());

    engine.setSelectedTool(AnnotationTool::stepBadge);
    EXPECT_EQ(row.nextBadge()->text(), QStringLiteral("Next Badge: #1"));
    engine.addStepBadge(ImagePoint(20, 20));
    engine.addStepBadge(ImagePoint(60, 20));
    EXPECT_EQ(row.nextBadge()->text(), QStringLiteral("Next Badge: #3"));
    engine.undo();
    EXPECT_EQ(row.nextBadge()->text(), QStringLiteral("Next Badge: #2"));
}

TEST(ToolOptionsRowTest, TheDimSliderSetsTheNextSpotlightsDimming) {
    AnnotatorHarness harness;
    ToolOptionsRow& row = rowOf(harness);
    harness.engine().setSelectedTool(AnnotationTool::spotlight);
    QSlider* slider = row.dimSlider();
    EXPECT_EQ(row.dimPercentage()->text(), QStringLiteral("56%"));
    EXPECT_EQ(slider->value(), 560);
    slider->setValue(slider->minimum());
    EXPECT_EQ(row.dimPercentage()->text(), QStringLiteral("30%"));
    EXPECT_DOUBLE_EQ(harness.state().spotlightDimOpacity, 0.3);
    slider->setValue(slider->maximum());
    EXPECT_EQ(row.dimPercentage()->text(), QStringLiteral("82%"));
    // Halves round away from zero.
    slider->setValue(645);
    EXPECT_EQ(row.dimPercentage()->text(), QStringLiteral("65%"));

    testing::dragThrough(harness.canvas(), harness.at(ImagePoint(20, 20)), {harness.at(ImagePoint(120, 90))});
    ASSERT_EQ(harness.engine().annotations().size(), 1);
    const auto* spotlight = std::get_if<AnnotationItem::Spotlight>(&harness.engine().annotations()[0].kind);
    ASSERT_NE(spotlight, nullptr);
    EXPECT_DOUBLE_EQ(spotlight->dimOpacity, 0.645);
}

TEST(ToolOptionsRowTest, TheEyedropperShowsTheHoveredColourOrItsHint) {
    QImage image = testing::plainFixture();
    image.setPixelColor(100, 80, QColor(212, 160, 36));
    AnnotatorHarness harness(image);
    ToolOptionsRow& row = rowOf(harness);
    harness.engine().setSelectedTool(AnnotationTool::eyedropper);
    EXPECT_EQ(row.eyedropperText()->text(),
              QStringLiteral("Hover any pixel for Magnifier Loupe  •  Click to copy #HEX"));
    EXPECT_FALSE(row.eyedropperSwatch()->isVisible());
    testing::hoverAt(harness.canvas(), harness.at(ImagePoint(100.5, 80.5)));
    EXPECT_EQ(row.eyedropperText()->text(),
              QStringLiteral("#D4A024  •  RGB(212, 160, 36)  •  Click to copy"));
    EXPECT_TRUE(row.eyedropperSwatch()->isVisible());
    EXPECT_EQ(row.eyedropperSwatch()->colour(), QColor(212, 160, 36));
    // The longer text gets its room: nothing of it is cut.
    EXPECT_TRUE(testing::waitUntil(
        [&] { return row.eyedropperText()->width() >= row.eyedropperText()->sizeHint().width(); }));
}

TEST(ToolOptionsRowTest, TheSizeTextFollowsTheBackdropAndTheCropAndResetCropIsUndoable) {
    AnnotatorHarness harness(testing::plainFixture(QSize(800, 600)));
    ToolOptionsRow& row = rowOf(harness);
    AnnotationEditorEngine& engine = harness.engine();
    EXPECT_EQ(row.sizeText()->text(), QStringLiteral("800 × 600 px"));
    engine.applyBeautifierPreset(BeautifierPreset::warmAlabaster);
    ASSERT_EQ(engine.beautifier().padding, 48);
    EXPECT_EQ(row.sizeText()->text(), QStringLiteral("896 × 696 px"));
    engine.undo();
    EXPECT_EQ(row.sizeText()->text(), QStringLiteral("800 × 600 px"));

    engine.setCropRect(ImageRect(100, 100, 300, 200));
    EXPECT_EQ(row.sizeText()->text(), QStringLiteral("300 × 200 px"));
    ASSERT_TRUE(row.resetCropSection()->isVisible());
    engine.setSelectedTool(AnnotationTool::crop);
    testing::dragThrough(harness.canvas(), harness.at(ImagePoint(120, 120)),
                         {harness.at(ImagePoint(200, 200))});
    ASSERT_TRUE(harness.state().pendingCropRect);

    clickButton(row.resetCropButton());
    EXPECT_FALSE(engine.cropRect());
    EXPECT_FALSE(harness.state().pendingCropRect);
    EXPECT_FALSE(row.resetCropSection()->isVisible());
    EXPECT_EQ(row.sizeText()->text(), QStringLiteral("800 × 600 px"));
    engine.undo();
    EXPECT_EQ(engine.cropRect(), ImageRect(100, 100, 300, 200));
    EXPECT_TRUE(row.resetCropSection()->isVisible());
    EXPECT_FALSE(harness.state().pendingCropRect);

    // A failing renderer leaves the screenshot's own size.
    harness.record.failRendering = true;
    engine.redo();
    EXPECT_EQ(row.sizeText()->text(), QStringLiteral("800 × 600 px"));
}

} // namespace
} // namespace vantorell
