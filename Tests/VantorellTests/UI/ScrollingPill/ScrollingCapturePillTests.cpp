#include "Vantorell/UI/ScrollingPill/ScrollingCapturePillController.h"

#include "EventLoopWait.h"
#include "ManualScheduler.h"
#include "TestDisplayServer.h"
#include "TestPointerInput.h"
#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/Services/Scrolling/ScrollingCaptureService.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Common/PillCancelButton.h"
#include "Vantorell/UI/ScrollingPill/ScrollingCapturePillView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using namespace std::chrono_literals;

class ScrollingCapturePillTest : public ::testing::Test {
protected:
    void SetUp() override {
        QScreen* screen = QGuiApplication::primaryScreen();
        server.content.displays.push_back(
            platform::Display{1, screen->name(), ScreenCoordinateHelper::deviceGeometry(screen)});
        service.blockingPause = [](Millis) {};
    }
    void TearDown() override {
        pill.hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QScreen* pointerScreen = QGuiApplication::primaryScreen();
    testing::TestDisplayServer server;
    testing::TestPointerInput input;
    testing::ManualScheduler scheduler;
    ScrollingCaptureService service{input, &server, scheduler};
    ScrollingCapturePillController pill{[this] { return pointerScreen; }};
    int finishes = 0;
    int cancels = 0;
};

TEST_F(ScrollingCapturePillTest, ThePillSitsAtTheTopCentreOfThePointersScreenAtFullOpacity) {
    pill.show(
        service, [] {}, [] {});
    ASSERT_NE(pill.panel(), nullptr);
    const QRect visible = pointerScreen->availableGeometry();
    const QRect frame = pill.panel()->geometry();
    EXPECT_EQ(frame.top(), visible.top() + 16);
    EXPECT_EQ(frame.height(), 48);
    EXPECT_GE(frame.width(), 316);
    EXPECT_LE(std::abs(frame.center().x() - visible.center().x()), 1);
    EXPECT_EQ(pill.panel()->windowOpacity(), 1.0);
    EXPECT_TRUE(pill.panel()->isVisible());
    EXPECT_TRUE(pill.panel()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    // The pill stays where it was put when the pointer's screen changes.
    pointerScreen = nullptr;
    QCoreApplication::processEvents();
    EXPECT_EQ(pill.panel()->geometry(), frame);

    pill.hide();
    EXPECT_EQ(pill.panel(), nullptr);
}

TEST_F(ScrollingCapturePillTest, TextsAreTheServicesAndShowWhole) {
    pill.show(
        service, [] {}, [] {});
    ScrollingCapturePillView* view = pill.view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("Scrolling\u2026"));
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("0 frames captured"));
    EXPECT_EQ(ScrollingCapturePillView::frameCountText(1), QStringLiteral("1 frame captured"));
    EXPECT_EQ(ScrollingCapturePillView::frameCountText(2), QStringLiteral("2 frames captured"));
    EXPECT_EQ(view->finishButton()->label(), QStringLiteral("Finish & Stitch"));
    EXPECT_EQ(view->finishButton()->kind(), DaylightButton::Kind::Primary);
    EXPECT_EQ(view->cancelButton()->toolTip(), QStringLiteral("Cancel Scrolling Capture"));
    EXPECT_EQ(view->statusLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(view->pulse());

    // A capture of content that does not move: its status and count change under the open pill.
    bool done = false;
    const auto body = [&]() -> QCoro::Task<> {
        try {
            co_await service.captureAndStitch(pointerScreen, QRectF(100, 100, 300, 200), 22);
        } catch (...) {
        }
        done = true;
    };
    auto run = body();
    scheduler.advance(140ms);
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("1 frame captured"));
    ASSERT_TRUE(testing::advanceUntil(scheduler, [&] { return done; }));
    EXPECT_EQ(pill.view(), view) << "updated in place";
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("Stitching 1 frame\u2026"));

    QCoreApplication::processEvents();
    for (QWidget* widget :
         std::initializer_list<QWidget*>{view->statusLabel(), view->countLabel(), view->finishButton()}) {
        EXPECT_GE(widget->width(), widget->sizeHint().width());
        EXPECT_TRUE(view->rect().contains(widget->geometry()));
    }
    EXPECT_GE(view->finishButton()->width(),
              view->finishButton()->fontMetrics().horizontalAdvance(QStringLiteral("Finish & Stitch")));
}

TEST_F(ScrollingCapturePillTest, ButtonsCallThroughWithoutHidingOrActivating) {
    pill.show(
        service, [this] { ++finishes; }, [this] { ++cancels; });
    ScrollingCapturePillView* view = pill.view();
    view->finishButton()->click();
    view->finishButton()->click();
    view->cancelButton()->click();
    EXPECT_EQ(finishes, 2);
    EXPECT_EQ(cancels, 1);
    EXPECT_NE(pill.panel(), nullptr);
    EXPECT_TRUE(pill.panel()->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(view->finishButton()->focusPolicy(), Qt::NoFocus);
}

TEST_F(ScrollingCapturePillTest, ASecondShowLeavesOnePill) {
    pill.show(
        service, [] {}, [] {});
    QPointer<FloatingPanel> first = pill.panel();
    pill.show(
        service, [] {}, [] {});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(pill.panel(), nullptr);
    int pills = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        pills += widget->isVisible() && widget->findChild<ScrollingCapturePillView*>() != nullptr;
    EXPECT_EQ(pills, 1);
}

} // namespace
} // namespace vantorell
