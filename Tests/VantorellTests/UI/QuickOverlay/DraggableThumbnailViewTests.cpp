#include "Vantorell/UI/QuickOverlay/DraggableThumbnailView.h"

#include "Vantorell/UI/Common/VantTheme.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantorell {
namespace {

void send(QWidget& widget, QEvent::Type type, QPointF position, Qt::MouseButton button,
          Qt::MouseButtons held) {
    QMouseEvent event(type, position, widget.mapToGlobal(position), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void press(QWidget& widget, QPointF position, Qt::MouseButton button = Qt::LeftButton) {
    send(widget, QEvent::MouseButtonPress, position, button, button);
}

void moveHeld(QWidget& widget, QPointF position) {
    send(widget, QEvent::MouseMove, position, Qt::NoButton, Qt::LeftButton);
}

void release(QWidget& widget, QPointF position, Qt::MouseButton button = Qt::LeftButton) {
    send(widget, QEvent::MouseButtonRelease, position, button, Qt::NoButton);
}

struct SeenDrag {
    QList<QUrl> urls;
    QStringList formats;
    Qt::DropActions actions;
    QSizeF imageSize;
    QPoint hotSpot;
};

class DraggableThumbnailViewTest : public ::testing::Test {
protected:
    DraggableThumbnailViewTest() {
        view.resize(320, 152);
        view.setPreviewImage(QImage(1920, 1080, QImage::Format_RGB32));
        view.setDragFileURL(file);
        view.onSingleClick = [this] { ++clicks; };
        view.onDragStateChanged = [this](bool dragging) { dragStates.push_back(dragging); };
        view.setDragRunner([this](QDrag& drag, Qt::DropActions actions) {
            drags.push_back({drag.mimeData()->urls(), drag.mimeData()->formats(), actions,
                             drag.pixmap().deviceIndependentSize(), drag.hotSpot()});
            EXPECT_EQ(dragStates, std::vector<bool>{true}) << "reported before the drag runs";
            drag.deleteLater();
            return dropResult;
        });
    }

    const QUrl file =
        QUrl::fromLocalFile(QStringLiteral("/tmp/Vantorell-Drag/Vantorell-2026-01-01-000000.png"));
    DraggableThumbnailView view;
    int clicks = 0;
    std::vector<bool> dragStates;
    std::vector<SeenDrag> drags;
    Qt::DropAction dropResult = Qt::CopyAction;
};

TEST_F(DraggableThumbnailViewTest, AMoveUnderFourPointsIsStillAClick) {
    press(view, {100, 50});
    moveHeld(view, {102.34, 53.12}); // 3.9 points away
    release(view, {102.34, 53.12});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(drags.empty());
    EXPECT_FALSE(view.mouseDownLocation().has_value());
}

TEST_F(DraggableThumbnailViewTest, FourPointsStartACopyDragOfExactlyTheFile) {
    press(view, {100, 50});
    moveHeld(view, {102.4, 53.2}); // 4.0 points away
    moveHeld(view, {130, 80});     // one drag per press
    release(view, {130, 80});

    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].urls, QList<QUrl>{file});
    EXPECT_TRUE(drags[0].formats.contains(QStringLiteral("text/uri-list")));
    EXPECT_EQ(drags[0].actions, Qt::DropActions(Qt::CopyAction));
    EXPECT_EQ(drags[0].imageSize, QSizeF(172, 97)); // 96.75 high, whole pixels at scale 1
    EXPECT_EQ(drags[0].hotSpot, QPoint(86, 49));
    EXPECT_EQ(clicks, 0) << "the release after a drag is no click";
    EXPECT_EQ(dragStates, (std::vector<bool>{true, false}));

    // The next press starts afresh.
    press(view, {10, 10});
    release(view, {10, 10});
    EXPECT_EQ(clicks, 1);
}

TEST_F(DraggableThumbnailViewTest, ARefusedDropStillEndsTheDragState) {
    dropResult = Qt::IgnoreAction;
    press(view, {100, 50});
    moveHeld(view, {100, 70});
    EXPECT_EQ(dragStates, (std::vector<bool>{true, false}));
    EXPECT_FALSE(view.isDragInFlight());
}

TEST_F(DraggableThumbnailViewTest, WithoutAFileAPressThatMovesIsAClick) {
    view.setDragFileURL(std::nullopt);
    press(view, {100, 50});
    moveHeld(view, {160, 120});
    release(view, {160, 120});
    EXPECT_TRUE(drags.empty());
    EXPECT_TRUE(dragStates.empty());
    EXPECT_EQ(clicks, 1);
}

TEST_F(DraggableThumbnailViewTest, OnlyTheLeftButtonActs) {
    press(view, {100, 50}, Qt::RightButton);
    send(view, QEvent::MouseMove, {150, 90}, Qt::NoButton, Qt::RightButton);
    release(view, {150, 90}, Qt::RightButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(drags.empty());
}

TEST(DraggableThumbnailDragImageTest, IsAsWideAsTheCardHalfAndFollowsTheImagesShape) {
    const struct {
        const char* description;
        std::optional<QImage> image;
        double height;
    } cases[] = {
        {"panorama", QImage(1000, 100, QImage::Format_RGB32), 64.0},
        {"tall", QImage(100, 1000, QImage::Format_RGB32), 130.0},
        {"16:9", QImage(1920, 1080, QImage::Format_RGB32), 96.75},
        {"no image", std::nullopt, 111.8},
        {"empty image", QImage(), 111.8},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.description);
        const QSizeF size = DraggableThumbnailView::dragImageSize(testCase.image);
        EXPECT_DOUBLE_EQ(size.width(), 172.0);
        EXPECT_DOUBLE_EQ(size.height(), testCase.height);
    }
}

TEST(DraggableThumbnailDragImageTest, DrawsTheImageInAGoldEdgedRoundedFrameAtTheScreensScale) {
    QImage red(160, 90, QImage::Format_RGB32);
    red.fill(QColor(200, 0, 0));
    const QPixmap pixmap = DraggableThumbnailView::renderDragImage(red, 2.0);
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    EXPECT_EQ(pixmap.size(), QSize(344, 194)); // 172 x 96.75 points at scale 2
    const QImage image = pixmap.toImage();

    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "outside the rounded frame";
    // The image over white at 0.96.
    const QColor middle = image.pixelColor(172, 97);
    EXPECT_NEAR(middle.red(), 0.96 * 200 + 0.04 * 255, 2);
    EXPECT_NEAR(middle.green(), 0.04 * 255, 2);
    // The inner half of the gold stroke, just inside the 2-point inset.
    const QColor edge = image.pixelColor(172, 4);
    const QColor gold = VantTheme::dragOutlineGold();
    EXPECT_NEAR(edge.red(), gold.red(), 2);
    EXPECT_NEAR(edge.green(), gold.green(), 2);
    EXPECT_NEAR(edge.blue(), gold.blue(), 2);
}

TEST(DraggableThumbnailPaintTest, FitsTheImageCentredOnTheStoneBackgroundScalingUpToo) {
    DraggableThumbnailView view;
    view.resize(200, 200);
    QImage red(20, 10, QImage::Format_RGB32); // scaled up to 200 x 100
    red.fill(QColor(200, 0, 0));
    view.setPreviewImage(red);
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixel(100, 100), qRgb(200, 0, 0));
    EXPECT_EQ(shot.pixel(2, 52), qRgb(200, 0, 0));
    EXPECT_EQ(shot.pixel(100, 20), VantTheme::warmStoneCanvas().rgb());
    EXPECT_EQ(shot.pixel(100, 180), VantTheme::warmStoneCanvas().rgb());

    view.setPreviewImage(std::nullopt);
    EXPECT_EQ(view.grab().toImage().pixel(100, 100), VantTheme::warmStoneCanvas().rgb());
}

} // namespace
} // namespace vantorell
