#include "Vantorell/UI/AreaSelection/AreaSelectionOverlayView.h"

#include "Vantorell/UI/AreaSelection/RecordOptionsBar.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/OverlaySession/SelectionOverlayBar.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include "UI/SelectionOverlayTestSupport.h"
#include "UI/UiTestSupport.h"

#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantorell {
namespace {

const QSizeF screenSize(1280, 800);

QColor black(int alpha) {
    return QColor(0, 0, 0, alpha);
}

class AreaSelectionOverlayViewTest : public ::testing::Test {
protected:
    std::unique_ptr<AreaSelectionOverlayView>
    makeView(AreaSelectionMode mode = AreaSelectionMode::captureArea, const QImage& snapshot = {},
             double scale = 1.0) {
        AreaSelectionOverlayView::Callbacks callbacks;
        callbacks.onSelectRect = [this](const QRectF& rect) { selected.push_back(rect); };
        callbacks.onCancel = [this] { ++cancels; };
        return std::make_unique<AreaSelectionOverlayView>(mode, snapshot, screenSize, scale, true,
                                                          std::move(callbacks), preferences);
    }

    AppPreferences preferences{std::make_shared<InMemorySettingsStore>()};
    std::vector<QRectF> selected;
    int cancels = 0;
};

TEST_F(AreaSelectionOverlayViewTest, DragsBecomeSelectionsOnlyWhenLargeEnough) {
    using Mode = AreaSelectionMode;
    const struct {
        const char* label;
        AreaSelectionMode mode;
        QPointF from;
        QPointF to;
        std::optional<QRectF> expected;
    } cases[] = {
        {"dragged up and left: normalised",
         Mode::captureArea,
         {500, 400},
         {300, 100},
         QRectF(300, 100, 200, 300)},
        {"exactly six by six", Mode::captureOCR, {10, 10}, {16, 16}, QRectF(10, 10, 6, 6)},
        {"fractional points kept",
         Mode::scrollingCapture,
         {10.25, 20.5},
         {110.75, 70.75},
         QRectF(10.25, 20.5, 100.5, 50.25)},
        {"too narrow", Mode::captureArea, {100, 100}, {105, 400}, std::nullopt},
        {"too flat", Mode::captureArea, {100, 100}, {400, 105.9}, std::nullopt},
        // The recorder films the whole screen for anything under 16 points a side.
        {"recording under sixteen", Mode::recordArea, {100, 100}, {115.5, 300}, std::nullopt},
        {"recording of sixteen", Mode::recordArea, {100, 100}, {116, 116}, QRectF(100, 100, 16, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        selected.clear();
        auto view = makeView(c.mode);
        testing::drag(view.get(), c.from, c.to);
        if (c.expected) {
            ASSERT_EQ(selected.size(), 1u);
            EXPECT_EQ(selected.front(), *c.expected);
        } else {
            EXPECT_TRUE(selected.empty());
            EXPECT_FALSE(view->dragStart());
            EXPECT_FALSE(view->selectionRect());
            EXPECT_FALSE(view->instructionBar()->isHidden()) << "the bar comes back for another try";
        }
    }
}

// A drag that goes on onto the next monitor: the panel keeps the pointer and sees points beyond its
// edges, but only this screen's part is captured, so only that part is outlined and measured.
TEST_F(AreaSelectionOverlayViewTest, ADragOffTheScreenShowsAndMeasuresOnlyItsPartOnTheScreen) {
    const struct {
        const char* label;
        QPointF from;
        QPointF to;
        std::optional<QRectF> shown;
        const char* text;
        bool accepted;
    } cases[] = {
        {"onto a monitor on the right",
         {1060, 100},
         {1556, 396},
         QRectF(1060, 100, 220, 296),
         "440 × 592",
         true},
        {"onto a monitor above and to the left",
         {40, 30},
         {-200, -100},
         QRectF(0, 0, 40, 30),
         "80 × 60",
         true},
        {"only four points on this screen",
         {1276, 100},
         {1500, 300},
         QRectF(1276, 100, 4, 200),
         nullptr,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        selected.clear();
        auto view = makeView(AreaSelectionMode::captureArea, {}, 2.0);
        testing::sendMouse(view.get(), QEvent::MouseButtonPress, c.from, Qt::LeftButton, Qt::LeftButton);
        testing::sendMouse(view.get(), QEvent::MouseMove, c.to, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(view->selectionRect(), c.shown);
        if (c.text) {
            ASSERT_TRUE(view->sizeLabelRect());
            EXPECT_EQ(AreaSelectionOverlayView::sizeLabelText(view->selectionRect()->size(), 2.0),
                      QString::fromUtf8(c.text));
            EXPECT_TRUE(QRectF(QPointF(0, 0), screenSize).contains(*view->sizeLabelRect()));
            const QImage image = view->grab().toImage();
            EXPECT_TRUE(testing::pixelNear(image, c.shown->center(), QColor(0, 0, 0, 0)))
                << "inside is clear";
        }
        testing::sendMouse(view.get(), QEvent::MouseButtonRelease, c.to, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(selected.size(), c.accepted ? 1u : 0u);
    }
}

TEST_F(AreaSelectionOverlayViewTest, APressThatMovesUnderTwoPointsIsNoDrag) {
    auto view = makeView();
    testing::drag(view.get(), {100, 100}, {101.9, 100});
    EXPECT_FALSE(view->dragStart());
    EXPECT_TRUE(selected.empty());
    EXPECT_FALSE(view->instructionBar()->isHidden());
}

TEST_F(AreaSelectionOverlayViewTest, TheSelectionStartsWhereTheButtonWentDown) {
    auto view = makeView();
    testing::sendMouse(view.get(), QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    testing::sendMouse(view.get(), QEvent::MouseMove, {101, 100}, Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(view->dragStart());
    EXPECT_FALSE(view->instructionBar()->isHidden());
    testing::sendMouse(view.get(), QEvent::MouseMove, {103, 101}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(view->dragStart(), QPointF(100, 100));
    EXPECT_EQ(view->selectionRect(), QRectF(100, 100, 3, 1));
    EXPECT_TRUE(view->instructionBar()->isHidden()) << "the bar gives way to the drag";
}

TEST_F(AreaSelectionOverlayViewTest, DimCutOutOutlineAndLabelFollowTheDrag) {
    auto view = makeView();
    // Idle: the whole screen dimmed at 0.26 over the live screen.
    QImage image = view->grab().toImage();
    EXPECT_TRUE(testing::pixelNear(image, {640, 600}, black(66)));

    testing::sendMouse(view.get(), QEvent::MouseButtonPress, {100, 200}, Qt::LeftButton, Qt::LeftButton);
    testing::sendMouse(view.get(), QEvent::MouseMove, {300, 400}, Qt::NoButton, Qt::LeftButton);
    image = view->grab().toImage();
    testing::saveArtefact(image, QStringLiteral("area-selection-dragging.png"));
    EXPECT_TRUE(testing::pixelNear(image, {50, 600}, black(82))) << "outside the selection";
    EXPECT_TRUE(testing::pixelNear(image, {200, 300}, QColor(0, 0, 0, 0))) << "inside is clear";
    EXPECT_TRUE(testing::pixelNear(image, {99.5, 300}, VantTheme::warmGold())) << "gold edge";
    EXPECT_TRUE(testing::pixelNear(image, {101.5, 300}, QColor(255, 255, 255, 217))) << "white inner line";
    ASSERT_TRUE(view->sizeLabelRect());
    EXPECT_TRUE(testing::pixelNear(image, view->sizeLabelRect()->bottomLeft() + QPointF(12, -2),
                                   VantTheme::alabasterElevated(), 6));
}

TEST_F(AreaSelectionOverlayViewTest, NarrowSelectionsShowTheOutlineBeforeTheLabel) {
    auto view = makeView();
    testing::sendMouse(view.get(), QEvent::MouseButtonPress, {100, 200}, Qt::LeftButton, Qt::LeftButton);
    testing::sendMouse(view.get(), QEvent::MouseMove, {104, 300}, Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(view->sizeLabelRect()) << "4 points wide: no label";
    const QImage image = view->grab().toImage();
    EXPECT_TRUE(testing::pixelNear(image, {99.5, 250}, VantTheme::warmGold()));
    EXPECT_TRUE(testing::pixelNear(image, {50, 250}, black(82)));

    testing::sendMouse(view.get(), QEvent::MouseMove, {100.5, 300}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(testing::pixelNear(view->grab().toImage(), {50, 250}, black(66)))
        << "under a point wide: the plain dim";
}

TEST_F(AreaSelectionOverlayViewTest, TheSnapshotIsStretchedOverTheScreenAndDimmed) {
    QImage snapshot(2560, 1600, QImage::Format_RGB32);
    snapshot.fill(Qt::red);
    for (int y = 0; y < snapshot.height(); ++y)
        for (int x = 1280; x < snapshot.width(); ++x)
            snapshot.setPixel(x, y, qRgb(0, 0, 255));
    auto view = makeView(AreaSelectionMode::captureArea, snapshot, 2.0);
    EXPECT_TRUE(view->hasSnapshot());
    const QImage image = view->grab().toImage();
    EXPECT_TRUE(testing::pixelNear(image, {300, 600}, QColor(189, 0, 0)));
    EXPECT_TRUE(testing::pixelNear(image, {1000, 600}, QColor(0, 0, 189)));
}

TEST_F(AreaSelectionOverlayViewTest, APictureOfTheLiveScreenShowsUnderTheDimsAndClearInTheSelection) {
    // At twice the screen's points: red on the left half, blue on the right.
    QImage picture(2560, 1600, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 1280; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(0, 0, 255));
    const auto under = [](QColor colour, double dim) {
        QImage one(1, 1, QImage::Format_RGB32);
        one.fill(colour);
        QPainter(&one).fillRect(one.rect(), VantTheme::shade(dim));
        return one.pixelColor(0, 0);
    };
    auto view = makeView(AreaSelectionMode::recordArea, {}, 2.0);
    view->setBackdrop(AreaSelectionOverlayView::Backdrop::of(picture));
    ASSERT_TRUE(view->hasBackdrop());
    EXPECT_FALSE(view->hasSnapshot());
    QImage image = view->grab().toImage();
    EXPECT_TRUE(testing::pixelNear(image, {300, 600}, under(Qt::red, 0.26)));
    EXPECT_TRUE(testing::pixelNear(image, {1000, 600}, under(Qt::blue, 0.26)));

    testing::sendMouse(view.get(), QEvent::MouseButtonPress, {500, 200}, Qt::LeftButton, Qt::LeftButton);
    testing::sendMouse(view.get(), QEvent::MouseMove, {800, 400}, Qt::NoButton, Qt::LeftButton);
    image = view->grab().toImage();
    EXPECT_TRUE(testing::pixelNear(image, {300, 600}, under(Qt::red, 0.32))) << "outside the selection";
    EXPECT_TRUE(testing::pixelNear(image, {1000, 300}, under(Qt::blue, 0.32))) << "outside the selection";
    EXPECT_TRUE(testing::pixelNear(image, {600, 300}, Qt::red)) << "inside is clear";
    EXPECT_TRUE(testing::pixelNear(image, {700, 300}, Qt::blue)) << "inside is clear, where it lies";
    EXPECT_TRUE(testing::pixelNear(image, {499.5, 300}, VantTheme::warmGold())) << "gold edge";

    testing::sendMouse(view.get(), QEvent::MouseButtonRelease, {800, 400}, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front(), QRectF(500, 200, 300, 200));
}

TEST(AreaSelectionSizeLabelTest, ReadsPixelsRoundedHalfAwayFromZero) {
    const struct {
        QSizeF points;
        double scale;
        const char* expected;
    } cases[] = {
        {{720, 450}, 2.0, "1440 \u00d7 900"},
        {{100.5, 50.25}, 2.0, "201 \u00d7 101"},
        {{10.5, 7.5}, 1.0, "11 \u00d7 8"},
        {{100, 100}, 1.5, "150 \u00d7 150"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(AreaSelectionOverlayView::sizeLabelText(c.points, c.scale), QString::fromUtf8(c.expected));
    }
}

TEST(AreaSelectionSizeLabelTest, SitsAboveTheSelectionOrBelowItNearTheTop) {
    const struct {
        const char* label;
        QRectF selection;
        QPointF centre;
    } cases[] = {
        {"above, near the right edge", {200, 300, 400, 100}, {554, 282}},
        {"top at 20: below", {200, 20, 400, 100}, {554, 138}},
        {"top at exactly 36: below", {200, 36, 400, 100}, {554, 154}},
        {"below but never under H - 24", {200, 20, 400, 775}, {554, 776}},
        {"kept 60 from the left", {0, 300, 50, 50}, {60, 282}},
        {"kept 60 from the right", {1000, 300, 280, 50}, {1220, 282}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AreaSelectionOverlayView::sizeLabelCentre(c.selection, screenSize), c.centre);
    }
}

TEST_F(AreaSelectionOverlayViewTest, TheBarNamesTheModeAndOnlyRecordingCarriesOptions) {
    const struct {
        AreaSelectionMode mode;
        const char* text;
        QColor dot;
    } cases[] = {
        {AreaSelectionMode::captureArea, "Drag to capture area  \u2022  ESC to cancel",
         VantTheme::warmGold()},
        {AreaSelectionMode::captureOCR, "Drag over text or QR/barcode  \u2022  ESC to cancel",
         VantTheme::warmGold()},
        {AreaSelectionMode::scrollingCapture,
         "Drag over scrollable region to auto-scroll & stitch  \u2022  ESC to cancel", VantTheme::warmGold()},
        {AreaSelectionMode::recordArea,
         "Drag area to record  \u2022  Space for Full Screen  \u2022  ESC to cancel",
         VantTheme::recordCrimson()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto view = makeView(c.mode);
        ASSERT_NE(view->instructionBar(), nullptr);
        EXPECT_EQ(view->instructionBar()->textLabel()->text(), QString::fromUtf8(c.text));
        const auto* dot = view->instructionBar()->findChild<SelectionOverlayDot*>();
        ASSERT_NE(dot, nullptr);
        EXPECT_EQ(dot->colour(), c.dot);
        EXPECT_EQ(view->recordOptions() != nullptr, c.mode == AreaSelectionMode::recordArea);
    }
    auto view = makeView();
    view->instructionBar()->cancelButton()->click();
    EXPECT_EQ(cancels, 1);
}

} // namespace
} // namespace vantorell
