#include "Vantorell/Services/Capture/ScreenCaptureService.h"

#include "ChildTestRun.h"
#include "EventLoopWait.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11DisplayServer.h"
#include "X11TestClient.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace vantorell {
namespace {

constexpr QRgb kRed = 0xff0000;
constexpr QRgb kGreen = 0x00ff00;
using testing::kForeignPid;

// The service on a real X server, with Qt itself on that server so that the application's own
// windows are real ones. The test body runs in a child process on a private Xvfb.
class ScreenCaptureServiceOnX11Test : public ::testing::Test {
protected:
    void start() {
        auto connection = platform::X11Connection::open(qEnvironmentVariable("DISPLAY"));
        ASSERT_TRUE(connection);
        displayServer = std::make_unique<platform::X11DisplayServer>(std::move(connection));
        service = std::make_unique<ScreenCaptureService>(displayServer.get());
        client = std::make_unique<testing::X11TestClient>(qEnvironmentVariable("DISPLAY"));
        ASSERT_TRUE(client->isConnected());
    }

    xcb_window_t foreignWindow(QRect frame, QRgb colour) {
        return client->createWindow(
            {frame, colour, kForeignPid, QByteArray("notes\0Notes\0", 12), "Shopping"});
    }

    // A window of this application, painted blue, shown over `frame` and on the screen for real.
    void showOwnWindow(QWidget& widget, QRect frame) {
        widget.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        widget.setAutoFillBackground(true);
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window, Qt::blue);
        widget.setPalette(palette);
        widget.setGeometry(frame);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        const QPoint inside = frame.center();
        const bool painted = QTest::qWaitFor(
            [&] {
                return displayServer->grabRegion(QRect(inside, QSize(1, 1)), {}).pixel(0, 0) ==
                       qRgb(0, 0, 255);
            },
            30000);
        ASSERT_TRUE(painted) << "our window never reached the screen";
    }

    std::unique_ptr<platform::X11DisplayServer> displayServer;
    std::unique_ptr<ScreenCaptureService> service;
    std::unique_ptr<testing::X11TestClient> client;
};

TEST_F(ScreenCaptureServiceOnX11Test, SnapshotsShowOtherApplicationsButNeverOurWindows) {
    if (!testing::continuesOnXvfb(QStringLiteral("1440x900x24")))
        return;
    start();
    ASSERT_FALSE(HasFatalFailure());
    foreignWindow(QRect(100, 100, 400, 300), kRed);
    QWidget own;
    showOwnWindow(own, QRect(200, 150, 200, 100));
    ASSERT_FALSE(HasFatalFailure());

    const auto snapshots = testing::runTask(service->captureAllDisplaySnapshots())->get();

    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].screen.data(), QGuiApplication::primaryScreen());
    ASSERT_EQ(snapshots[0].image.size(), QSize(1440, 900));
    EXPECT_EQ(snapshots[0].image.pixel(120, 120), qRgb(255, 0, 0));
    EXPECT_EQ(snapshots[0].image.pixel(300, 200), qRgb(255, 0, 0));
    const auto full =
        testing::runTask(service->captureDisplaySnapshot(QGuiApplication::primaryScreen()))->get();
    EXPECT_EQ(full.image.pixel(300, 200), qRgb(255, 0, 0));
}

TEST_F(ScreenCaptureServiceOnX11Test, ThePickerOffersOtherApplicationsWindowsAndCapturesThemWhole) {
    if (!testing::continuesOnXvfb(QStringLiteral("1440x900x24")))
        return;
    start();
    ASSERT_FALSE(HasFatalFailure());
    const xcb_window_t notes = foreignWindow(QRect(100, 100, 400, 300), kRed);
    foreignWindow(QRect(700, 100, 50, 30), kGreen);
    // Another application's window over the right half of the first.
    const xcb_window_t cover = foreignWindow(QRect(300, 50, 400, 400), kGreen);
    QWidget own;
    showOwnWindow(own, QRect(900, 100, 300, 200));
    ASSERT_FALSE(HasFatalFailure());

    const auto windows = testing::runTask(service->listPickableWindows())->get();

    std::vector<std::uint32_t> ids;
    for (const PickableWindow& window : windows)
        ids.push_back(window.id);
    // Not our window, not the 50 x 30 one.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{cover, notes}));
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1].appName, "Notes");
    EXPECT_EQ(windows[1].title, "Shopping");
    EXPECT_EQ(windows[1].frame, QRectF(100, 100, 400, 300));

    const QImage image = testing::runTask(service->captureWindow(windows[1]))->get();
    ASSERT_EQ(image.size(), QSize(400, 300));
    for (const QPoint point : {QPoint(0, 0), QPoint(100, 150), QPoint(300, 150), QPoint(399, 299)}) {
        SCOPED_TRACE(point.x());
        EXPECT_EQ(image.pixel(point), qRgb(255, 0, 0));
    }
}

// Another program may make its window far larger than the screen. The capture is what the screen
// shows of it, at the size it has there: never that part stretched to the window's full size.
TEST_F(ScreenCaptureServiceOnX11Test, AWindowFarLargerThanTheScreenIsCapturedAsTheScreenShowsIt) {
    if (!testing::continuesOnXvfb(QStringLiteral("1440x900x24")))
        return;
    start();
    ASSERT_FALSE(HasFatalFailure());
    const xcb_window_t huge = foreignWindow(QRect(-300, 200, 16000, 16000), kRed);
    // A landmark over it, where the screen shows it.
    foreignWindow(QRect(100, 300, 60, 40), kGreen);
    client->sync();

    const auto windows = testing::runTask(service->listPickableWindows())->get();
    const auto picked = std::find_if(windows.begin(), windows.end(),
                                     [&](const PickableWindow& window) { return window.id == huge; });
    ASSERT_NE(picked, windows.end());
    ASSERT_EQ(picked->frame, QRectF(-300, 200, 16000, 16000));

    const QImage image = testing::runTask(service->captureWindow(*picked))->get();
    ASSERT_EQ(image.size(), QSize(1440, 700));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(130, 120), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(165, 120), qRgb(255, 0, 0));
}

} // namespace
} // namespace vantorell
