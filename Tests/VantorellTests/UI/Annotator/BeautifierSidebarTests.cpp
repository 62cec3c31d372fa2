#include "AnnotatorTestSupport.h"
#include "EventLoopWait.h"

#include "Vantorell/UI/Annotator/BeautifierSidebar.h"
#include "Vantorell/UI/Annotator/BeautifierSlider.h"
#include "Vantorell/UI/Annotator/CanvasWorkspace.h"
#include "Vantorell/UI/Annotator/PresetCard.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/ToggleSwitch.h"
#include "VantorellCore/Rendering/AnnotationRenderer.h"

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::AnnotatorHarness;
using testing::waitUntil;

struct SidebarHarness : AnnotatorHarness {
    SidebarHarness() {
        view->setShowBeautifierPanel(true);
        waitUntil([this] { return sidebar()->width() == int(AnnotatorView::sidebarWidth); });
        QCoreApplication::processEvents();
    }
    BeautifierSidebar* sidebar() const { return static_cast<BeautifierSidebar*>(view->beautifierSidebar()); }
    const BeautifierConfig& backdrop() const { return engine().beautifier(); }
    int undoSteps() const { return int(engine().undoStack().size()); }
    std::vector<PresetCard*> ringed() const {
        std::vector<PresetCard*> result;
        for (const BeautifierPreset preset : EnumCases<BeautifierPreset>::all)
            if (sidebar()->presetCard(preset)->isSelected())
                result.push_back(sidebar()->presetCard(preset));
        return result;
    }
    void clickCard(BeautifierPreset preset) const {
        QTest::mouseClick(sidebar()->presetCard(preset), Qt::LeftButton);
    }
};

BeautifierConfig config(bool enabled, BeautifierPreset preset, double padding, double cornerRadius,
                        double shadowRadius, double shadowOpacity) {
    BeautifierConfig result;
    result.isEnabled = enabled;
    result.preset = preset;
    result.padding = padding;
    result.cornerRadius = cornerRadius;
    result.shadowRadius = shadowRadius;
    result.shadowOpacity = shadowOpacity;
    return result;
}

// The centre of `slider`'s handle, in its own coordinates.
QPoint handleCentre(QSlider* slider) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

TEST(BeautifierSidebarTest, ANewDocumentShowsTheBackdropOff) {
    SidebarHarness harness;
    BeautifierSidebar* sidebar = harness.sidebar();
    EXPECT_FALSE(sidebar->enableSwitch()->isChecked());
    EXPECT_TRUE(harness.ringed().empty());
    EXPECT_EQ(sidebar->paddingSlider()->valueText(), QStringLiteral("48 px"));
    EXPECT_EQ(sidebar->cornerRadiusSlider()->valueText(), QStringLiteral("14 px"));
    EXPECT_EQ(sidebar->shadowSlider()->valueText(), QStringLiteral("28 px"));
    EXPECT_FALSE(sidebar->disableButton()->isVisible());
    EXPECT_EQ(sidebar->paddingSlider()->slider()->maximum(), 140 * BeautifierSlider::stepsPerUnit);
    EXPECT_EQ(sidebar->cornerRadiusSlider()->slider()->maximum(), 36 * BeautifierSlider::stepsPerUnit);
    EXPECT_EQ(sidebar->shadowSlider()->slider()->maximum(), 54 * BeautifierSlider::stepsPerUnit);
    // The cards are in the presets' order, two to a row.
    EXPECT_EQ(sidebar->presetCard(BeautifierPreset::warmAlabaster)->y(),
              sidebar->presetCard(BeautifierPreset::transparent)->y());
    EXPECT_GT(sidebar->presetCard(BeautifierPreset::warmAlabaster)->x(),
              sidebar->presetCard(BeautifierPreset::transparent)->x());
    EXPECT_EQ(sidebar->presetCard(BeautifierPreset::fernwhistBlue)->x(),
              sidebar->presetCard(BeautifierPreset::transparent)->x());
    EXPECT_GT(sidebar->presetCard(BeautifierPreset::fernwhistBlue)->y(),
              sidebar->presetCard(BeautifierPreset::cleanSlate)->y());
    EXPECT_FALSE(harness.engine().canUndo());
}

TEST(BeautifierSidebarTest, TheSwitchAndDisableButtonAreOneEditEachAndKeepTheSettings) {
    SidebarHarness harness;
    QTest::mouseClick(harness.sidebar()->enableSwitch(), Qt::LeftButton);
    EXPECT_EQ(harness.undoSteps(), 1);
    EXPECT_EQ(harness.backdrop(), config(true, BeautifierPreset::warmAlabaster, 48, 14, 28, 0.24));
    ASSERT_EQ(harness.ringed().size(), 1u);
    EXPECT_EQ(harness.ringed()[0]->preset(), BeautifierPreset::warmAlabaster);
    EXPECT_TRUE(harness.sidebar()->disableButton()->isVisible());
    // The composite now carries the backdrop around the screenshot.
    EXPECT_EQ(harness.state().renderedImage.width(), harness.view->baseImage().width() + 2 * 48);

    harness.clickCard(BeautifierPreset::fernwhistBlue);
    harness.sidebar()->paddingSlider()->slider()->setValue(30 * BeautifierSlider::stepsPerUnit);
    const BeautifierConfig before = harness.backdrop();
    QTest::mouseClick(harness.sidebar()->disableButton(), Qt::LeftButton);
    EXPECT_FALSE(harness.backdrop().isEnabled);
    EXPECT_TRUE(harness.ringed().empty());
    EXPECT_FALSE(harness.sidebar()->disableButton()->isVisible());
    EXPECT_FALSE(harness.sidebar()->enableSwitch()->isChecked());
    QTest::mouseClick(harness.sidebar()->enableSwitch(), Qt::LeftButton);
    EXPECT_EQ(harness.backdrop(), before);
    ASSERT_EQ(harness.ringed().size(), 1u);
    EXPECT_EQ(harness.ringed()[0]->preset(), BeautifierPreset::fernwhistBlue);
    EXPECT_EQ(harness.undoSteps(), 5);

    // Undo moves the controls with the document.
    harness.engine().undo();
    EXPECT_FALSE(harness.sidebar()->enableSwitch()->isChecked());
    EXPECT_TRUE(harness.ringed().empty());
}

TEST(BeautifierSidebarTest, ACardClickWhileOffEnablesThatPresetOnceAndAgainRecordsNothing) {
    SidebarHarness harness;
    harness.clickCard(BeautifierPreset::cleanSlate);
    EXPECT_EQ(harness.backdrop(), config(true, BeautifierPreset::cleanSlate, 48, 14, 28, 0.24));
    EXPECT_EQ(harness.undoSteps(), 1);
    ASSERT_EQ(harness.ringed().size(), 1u);
    EXPECT_EQ(harness.ringed()[0]->preset(), BeautifierPreset::cleanSlate);
    harness.clickCard(BeautifierPreset::cleanSlate);
    EXPECT_EQ(harness.undoSteps(), 1);
    harness.engine().undo();
    EXPECT_FALSE(harness.backdrop().isEnabled);
    EXPECT_TRUE(harness.ringed().empty());
}

TEST(BeautifierSidebarTest, SliderStepsEnableTheBackdropInTheSameEdit) {
    SidebarHarness harness;
    QSlider* padding = harness.sidebar()->paddingSlider()->slider();
    padding->setFocus();
    QTest::keyClick(padding, Qt::Key_Right);
    EXPECT_EQ(harness.backdrop(), config(true, BeautifierPreset::warmAlabaster, 49, 14, 28, 0.24));
    EXPECT_EQ(harness.undoSteps(), 1);
    QTest::keyClick(padding, Qt::Key_PageUp);
    EXPECT_EQ(harness.backdrop().padding, 59);
    EXPECT_EQ(harness.undoSteps(), 2);
    harness.engine().undo();
    harness.engine().undo();
    EXPECT_EQ(harness.backdrop(), BeautifierConfig::disabled());
    EXPECT_EQ(harness.sidebar()->paddingSlider()->valueText(), QStringLiteral("48 px"));

    // The shadow slider alone writes the opacity: none without a shadow, 0.24 with any.
    QSlider* shadow = harness.sidebar()->shadowSlider()->slider();
    shadow->setValue(0);
    EXPECT_EQ(harness.backdrop().shadowRadius, 0);
    EXPECT_EQ(harness.backdrop().shadowOpacity, 0);
    EXPECT_TRUE(harness.backdrop().isEnabled);
    shadow->setValue(25);
    EXPECT_EQ(harness.backdrop().shadowRadius, 0.25);
    EXPECT_EQ(harness.backdrop().shadowOpacity, 0.24);
}

TEST(BeautifierSidebarTest, ValueTextsRoundHalvesAwayFromZeroWhileTheDocumentKeepsTheFraction) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{47.5, "48 px"}, {0.4, "0 px"}, {0.5, "1 px"}, {13.49, "13 px"}, {140, "140 px"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(BeautifierSlider::valueText(test.value, QStringLiteral("px")),
                  QString::fromUtf8(test.text));
    }
    SidebarHarness harness;
    BeautifierConfig fractional = harness.backdrop();
    fractional.padding = 47.5;
    harness.engine().updateBeautifier(fractional);
    EXPECT_EQ(harness.sidebar()->paddingSlider()->valueText(), QStringLiteral("48 px"));
    EXPECT_EQ(harness.backdrop().padding, 47.5);
}

TEST(BeautifierSidebarTest, ADragIsOneUndoStepAndKeepsTheOlderHistory) {
    SidebarHarness harness;
    harness.engine().addArrow(ImagePoint(10, 10), ImagePoint(200, 150));
    const int rendersBefore = harness.record.renders;
    QSlider* slider = harness.sidebar()->paddingSlider()->slider();
    const QPoint start = handleCentre(slider);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
    ASSERT_TRUE(slider->isSliderDown());
    for (int step = 1; step <= 50; ++step) {
        QMouseEvent move(QEvent::MouseMove, QPointF(start.x() + step * 2, start.y()),
                         slider->mapToGlobal(QPointF(start.x() + step * 2, start.y())), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    // While held, the canvas and the texts show the dragged value, the document does not yet.
    const double dragged =
        harness.sidebar()->paddingSlider()->slider()->value() / double(BeautifierSlider::stepsPerUnit);
    ASSERT_GT(dragged, 48);
    EXPECT_EQ(harness.undoSteps(), 1);
    EXPECT_FALSE(harness.backdrop().isEnabled);
    ASSERT_TRUE(harness.view->liveBeautifier());
    EXPECT_EQ(harness.view->effectiveBeautifier().padding, dragged);
    EXPECT_TRUE(harness.sidebar()->enableSwitch()->isChecked());
    EXPECT_EQ(harness.sidebar()->paddingSlider()->valueText(),
              BeautifierSlider::valueText(dragged, QStringLiteral("px")));
    QCoreApplication::processEvents();
    // Fifty moves in one pass of the event loop render the preview once.
    EXPECT_EQ(harness.record.renders, rendersBefore + 1);
    const int padded = AnnotationRenderer::backdropPadding(harness.view->effectiveBeautifier());
    EXPECT_EQ(harness.state().renderedImage.width(), harness.view->baseImage().width() + 2 * padded);

    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(start.x() + 100, start.y()));
    EXPECT_FALSE(harness.view->liveBeautifier());
    EXPECT_EQ(harness.undoSteps(), 2);
    EXPECT_TRUE(harness.backdrop().isEnabled);
    EXPECT_EQ(harness.backdrop().padding, dragged);

    harness.engine().undo();
    EXPECT_FALSE(harness.backdrop().isEnabled);
    EXPECT_EQ(harness.backdrop().padding, 48);
    ASSERT_EQ(harness.engine().annotations().size(), 1);
    harness.engine().undo();
    EXPECT_TRUE(harness.engine().annotations().isEmpty());
}

TEST(BeautifierSidebarTest, ADragBackToWhereItStartedRecordsNothing) {
    SidebarHarness harness;
    const BeautifierConfig square = config(true, BeautifierPreset::warmAlabaster, 48, 0, 28, 0.24);
    harness.engine().updateBeautifier(square);
    QCoreApplication::processEvents();
    const QImage before = harness.state().renderedImage;
    QSlider* slider = harness.sidebar()->cornerRadiusSlider()->slider();
    const QPoint start = handleCentre(slider);
    const auto moveTo = [&](QPoint point) {
        QMouseEvent move(QEvent::MouseMove, QPointF(point), slider->mapToGlobal(QPointF(point)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    };
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
    moveTo(start + QPoint(60, 0));
    QCoreApplication::processEvents();
    EXPECT_NE(harness.state().renderedImage, before);
    moveTo(start);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_EQ(harness.undoSteps(), 1);
    EXPECT_EQ(harness.backdrop(), square);
    // The preview goes back to the document's own backdrop.
    ASSERT_TRUE(waitUntil([&] { return harness.state().renderedImage == before; }));
}

TEST(BeautifierSidebarTest, AClickOnAHandleWithoutAMoveChangesNothing) {
    SidebarHarness harness;
    ASSERT_FALSE(harness.backdrop().isEnabled);
    for (BeautifierSlider* row :
         {harness.sidebar()->paddingSlider(), harness.sidebar()->cornerRadiusSlider()}) {
        SCOPED_TRACE(row->title().toStdString());
        QSlider* slider = row->slider();
        const QPoint handle = handleCentre(slider);
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, handle);
        EXPECT_EQ(harness.undoSteps(), 0);
        EXPECT_FALSE(harness.backdrop().isEnabled);
        EXPECT_FALSE(harness.view->liveBeautifier());
        EXPECT_FALSE(harness.sidebar()->enableSwitch()->isChecked());
    }
}

TEST(BeautifierSidebarTest, TheSidebarSlidesInAndOutAndHidingChangesNothing) {
    AnnotatorHarness harness;
    QWidget* sidebar = harness.view->beautifierSidebar();
    EXPECT_FALSE(sidebar->isVisible());
    harness.view->setShowBeautifierPanel(true);
    EXPECT_TRUE(harness.state().showBeautifierPanel);
    EXPECT_TRUE(sidebar->isVisible());
    ASSERT_TRUE(
        waitUntil([&] { return sidebar->parentWidget()->width() == int(AnnotatorView::sidebarWidth); }));
    EXPECT_EQ(sidebar->width(), int(AnnotatorView::sidebarWidth));
    const int canvasWidth = harness.view->workspace()->width();

    harness.view->setShowBeautifierPanel(false);
    EXPECT_FALSE(harness.state().showBeautifierPanel);
    ASSERT_TRUE(waitUntil([&] { return !sidebar->isVisible(); }));
    EXPECT_GT(harness.view->workspace()->width(), canvasWidth);
    EXPECT_FALSE(harness.engine().canUndo());
}

} // namespace
} // namespace vantorell
