// Panels follow the screen under the pointer. Offscreen Qt takes its screens from a file named
// when the application starts, so these checks run in a child copy of the test program.
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/Countdown/CountdownOverlayController.h"
#include "Vantorell/UI/Toast/ToastBannerView.h"
#include "Vantorell/UI/Toast/ToastController.h"

#include "ManualScheduler.h"
#include "UI/UiTestSupport.h"
#include "TestImages.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using namespace std::chrono_literals;

constexpr const char* screensJson = R"({"screens": [
    {"name": "A", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "B", "x": 1280, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}
]})";

using testing::screenNamed;

TEST(MultiScreenPlacementTest, PanelsGoOnTheScreenUnderThePointer) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(screensJson);
    file.close();
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    const testing::ChildResult result =
        testing::runInChild(QStringLiteral("MultiScreenChild.*"), environment);
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("[  PASSED  ] 2 tests")))
        << result.output.toStdString();
}

TEST(MultiScreenChild, ToastSitsAtTheTopOfTheSecondScreen) {
    if (!testing::isChildRun())
        GTEST_SKIP() << "runs inside MultiScreenPlacementTest";
    QScreen* second = screenNamed(QStringLiteral("B"));
    ASSERT_NE(second, nullptr);
    QCursor::setPos(1500, 300);

    testing::ManualScheduler scheduler;
    ToastController toasts(scheduler);
    toasts.show(QStringLiteral("Copied to Clipboard"), std::nullopt, QStringLiteral("checkmark.circle.fill"),
                false, 2.8);
    EXPECT_EQ(toasts.panel()->geometry(), QRect(1280 + 960 - 170, 24, 340, 74));
    EXPECT_EQ(toasts.panel()->screen(), second);

    // Drawn at the second screen's scale of 2.
    const QImage image = toasts.panel()->grab().toImage();
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    const QRectF card = toasts.bannerView()->cardRect();
    EXPECT_TRUE(
        testing::pixelNear(image, {card.right() - 20, card.center().y()}, VantTheme::alabasterElevated()));
}

TEST(MultiScreenChild, CountdownStaysOnTheScreenItStartedOn) {
    if (!testing::isChildRun())
        GTEST_SKIP() << "runs inside MultiScreenPlacementTest";
    QCursor::setPos(1500, 300);
    testing::ManualScheduler scheduler;
    CountdownOverlayController countdown(nullptr, scheduler);
    countdown.start(3, QStringLiteral("Timed Capture"), [] {});
    const QRect expected(1280 + 960 - 120, 540 - 88, 240, 176);
    EXPECT_EQ(countdown.panel()->geometry(), expected);

    QCursor::setPos(100, 100);
    scheduler.advance(1500ms);
    EXPECT_EQ(countdown.panel()->geometry(), expected);
}

} // namespace
} // namespace vantorell
