#include "Vantorell/UI/Common/TranslucencyFallback.h"

#include "Platform/CompositorWatch.h"
#include "Platform/WindowHints.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include "UI/UiTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

// A card with a shadow in the middle of a panel's transparent margin, as every panel draws one;
// its width can change, as a capsule's does with its text.
class CardContent : public QWidget {
public:
    CardContent() { setFixedSize(300, 200); }
    double cardWidth = 200;
    bool keepsCorners = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        CardStyle style;
        style.fill = VantTheme::alabasterElevated();
        style.shadowColour = QColor(0, 0, 0, 200);
        style.shadowRadius = 12;
        style.shadowDy = 4;
        style.keepsCornersWithoutCompositor = keepsCorners;
        paintCard(painter, QRectF(50, 50, cardWidth, 100), style);
    }
};

class TranslucencyFallbackTest : public ::testing::Test {
protected:
    platform::FixedCompositorWatch watch{false};
    platform::NullWindowHints hints;
    WindowSystem windows{&hints, &watch};
};

// Without a compositing manager the panel is cut to its card, square and without the shadow
// around it, and the cut follows the card as it grows; once a manager runs the whole panel shows
// again, shadow and rounded corners included.
TEST_F(TranslucencyFallbackTest, APanelIsCutToItsCardOnlyWhileNoCompositorRuns) {
    auto* panel = new FloatingPanel(QRect(100, 100, 300, 200), windows);
    auto* content = new CardContent;
    panel->setContent(content);
    panel->present();
    ASSERT_TRUE(testing::processEventsUntil([&] { return !panel->mask().isEmpty(); }));
    EXPECT_EQ(panel->mask(), QRegion(50, 50, 200, 100));

    content->cardWidth = 240;
    content->update();
    EXPECT_TRUE(testing::processEventsUntil([&] { return panel->mask() == QRegion(50, 50, 240, 100); }))
        << "the shape grows with the card";

    watch.setCompositing(true);
    EXPECT_TRUE(testing::processEventsUntil([&] { return panel->mask().isEmpty(); }));
    const QImage blended = panel->grab().toImage();
    EXPECT_GT(qAlpha(blended.pixel(150, 160)), 0) << "the shadow below the card";
    EXPECT_LT(qAlpha(blended.pixel(50, 50)), 255) << "a rounded corner";

    watch.setCompositing(false);
    EXPECT_TRUE(testing::processEventsUntil([&] { return panel->mask() == QRegion(50, 50, 240, 100); }));
    panel->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The shape is taken from the window's paints: a panel hidden and shown again with another card,
// and one resized while it shows, are cut to what they paint then.
TEST_F(TranslucencyFallbackTest, TheShapeFollowsAPanelShownAgainAndResized) {
    auto* panel = new FloatingPanel(QRect(100, 100, 300, 200), windows);
    auto* content = new CardContent;
    panel->setContent(content);
    panel->present();
    ASSERT_TRUE(testing::processEventsUntil([&] { return panel->mask() == QRegion(50, 50, 200, 100); }));

    panel->hide();
    content->cardWidth = 120;
    panel->show();
    EXPECT_TRUE(testing::processEventsUntil([&] { return panel->mask() == QRegion(50, 50, 120, 100); }))
        << "shown again";

    content->setFixedSize(400, 200);
    content->cardWidth = 330;
    panel->resize(400, 200);
    EXPECT_TRUE(testing::processEventsUntil([&] { return panel->mask() == QRegion(50, 50, 330, 100); }))
        << "resized while shown";
    panel->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(TranslucencyFallbackTest, CardsPaintSquareAndShadowlessOnlyOnTranslucentWindowsNothingBlends) {
    const struct {
        const char* label;
        bool translucent;
        bool compositing;
        bool keepsCorners;
        bool square;
    } cases[] = {
        {"translucent, no compositor", true, false, false, true},
        {"translucent, compositor", true, true, false, false},
        {"opaque, no compositor", false, false, false, false},
        {"a capsule keeping its corners", true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        watch.setCompositing(c.compositing);
        CardContent window;
        TranslucencyFallback::attach(&window, watch);
        window.keepsCorners = c.keepsCorners;
        window.setAttribute(Qt::WA_TranslucentBackground, c.translucent);
        const QImage image = window.grab().toImage();
        // The card's corner pixel is the card's only when the card is square.
        EXPECT_EQ(image.pixelColor(50, 50).rgba() == VantTheme::alabasterElevated().rgba(), c.square);
        // Where nothing blends, no shadow below the card.
        if (c.translucent && !c.compositing) {
            EXPECT_EQ(qAlpha(image.pixel(150, 155)), 0);
        }
        QImage plain(10, 10, QImage::Format_ARGB32);
        QPainter painter(&plain);
        EXPECT_FALSE(TranslucencyFallback::paintsFlat(painter)) << "an image is no window";
    }
}

} // namespace
} // namespace vantorell
