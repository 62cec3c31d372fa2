// Scrolling capture as the user meets it: the real binary on a private X server, a tall page in
// another program, the quick-capture bar's Scrolling tile and a drag over the page, driven by XTest
// through xdotool; the card's image is held to the page the other program shows.
#include "EndToEnd/EndToEndSupport.h"
#include "Vantorell/UI/QuickCaptureBar/CaptureTile.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarController.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarView.h"
#include "VantorellCore/History/CaptureHistoryStore.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::end_to_end::displaySize;
using testing::end_to_end::waitUntil;

// Where the bar's Scrolling tile sits once the bar is up at start-up: the bar's own layout, placed
// as the bar is on a screen with nothing reserved at its edges.
QPoint scrollingTileCentre() {
    const CaptureHistoryStore history(15);
    QuickCaptureBarView view(history, nullptr, {}, {});
    const QRect frame = quickCaptureBarFrame(QRect(QPoint(0, 0), displaySize));
    view.setFixedSize(frame.size());
    view.show();
    const CaptureTile* tile = view.tile(QStringLiteral("Scrolling"));
    return tile ? frame.topLeft() + tile->mapTo(&view, tile->rect().center()) : QPoint();
}

// Where the rows of `image` start in `page`: the column and row of its top-left pixel.
std::optional<QPoint> placeIn(const QImage& image, const QImage& page) {
    for (int y = 0; y + image.height() <= page.height(); ++y)
        for (int x = 0; x + image.width() <= page.width(); ++x)
            if (image.copy(0, 0, image.width(), 1) == page.copy(x, y, image.width(), 1))
                return QPoint(x, y);
    return std::nullopt;
}

class ScrollingCaptureEndToEndTest : public testing::end_to_end::EndToEndTest {};

TEST_F(ScrollingCaptureEndToEndTest, TheBarsScrollingCaptureStitchesAnotherProgramsPageWhole) {
    // The page's window: 500 x 520 at (200, 100), its first 480 columns the page.
    const QRect window(200, 100, 500, 520);
    const QString truth = home.filePath(QStringLiteral("page.png"));
    ASSERT_NO_FATAL_FAILURE(
        startOtherApp(QStringLiteral(VANTORELL_SCROLL_PAGE_PATH),
                      {truth, QString::number(window.x()), QString::number(window.y()),
                       QString::number(window.width()), QString::number(window.height())}));
    const QImage page = QImage(truth).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());

    ASSERT_NO_FATAL_FAILURE(startApp());
    const QPoint tile = scrollingTileCentre();
    ASSERT_FALSE(tile.isNull());
    // The bar comes up at start-up; its tile is clicked until the live overlay covers the screen.
    const bool overlay = waitUntil([&] {
        xdotool({QStringLiteral("mousemove"), QString::number(tile.x()), QString::number(tile.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        return waitUntil([&] { return fullScreenOverlayShown(); }, 2000);
    });
    ASSERT_TRUE(overlay);

    // A 400 x 360 region of the page, away from the scroll bar.
    const QStringList before = dragImages();
    const QRect region(window.x() + 40, window.y() + 60, 400, 360);
    xdotool({QStringLiteral("mousemove"), QString::number(region.left()), QString::number(region.top()),
             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
             QString::number(region.center().x()), QString::number(region.center().y()),
             QStringLiteral("mousemove"), QString::number(region.left() + region.width()),
             QString::number(region.top() + region.height()), QStringLiteral("mouseup"),
             QStringLiteral("1")});

    // It ends by itself at the page's end.
    const QImage stitched = cardImageAfter(before).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(stitched.isNull());
    EXPECT_EQ(stitched.width(), region.width());
    EXPECT_GE(stitched.height(), 3 * region.height()) << "fewer than three frames tall";

    // Row for row the page: no row repeated, none missing, down to the page's end (but for the
    // last notch's few rows, which the capture leaves out when they are too few to place).
    const std::optional<QPoint> place = placeIn(stitched, page);
    ASSERT_TRUE(place) << "the first row is not on the page";
    EXPECT_EQ(*place, QPoint(40, 60));
    ASSERT_LE(place->y() + stitched.height(), page.height());
    int wrongRows = 0;
    for (int y = 0; y < stitched.height(); ++y)
        wrongRows += stitched.copy(0, y, stitched.width(), 1) !=
                     page.copy(place->x(), place->y() + y, stitched.width(), 1);
    EXPECT_EQ(wrongRows, 0);
    const int pageEnd = page.height() - (window.height() - 60 - region.height());
    EXPECT_GE(place->y() + stitched.height(), pageEnd - 3);
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
} // namespace vantorell
