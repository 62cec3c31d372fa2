#include "Vantorell/Services/Capture/ScreenCaptureService.h"

#include "ChildTestRun.h"
#include "EventLoopWait.h"
#include "TestDisplayServer.h"
#include "TestImages.h"
#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace vantorell {
namespace {

using platform::Display;
using platform::WindowId;
using platform::WindowInfo;
using testing::TestDisplayServer;

constexpr std::int64_t kOtherProcess = 4242;

std::int64_t ownPid() {
    return QCoreApplication::applicationPid();
}

WindowInfo window(WindowId id, QRect frame, std::optional<std::int64_t> pid = kOtherProcess,
                  std::optional<QString> app = QStringLiteral("Editor"), int layer = 0,
                  bool onScreen = true) {
    return WindowInfo{id, pid, std::move(app), QStringLiteral("Title %1").arg(id), frame, layer, onScreen};
}

using testing::screenNamed;

class ScreenCaptureServiceTest : public ::testing::Test {
protected:
    TestDisplayServer server;
    ScreenCaptureService service{&server};

    // The one screen of the default offscreen platform, as a display of the server.
    Display primaryDisplay(platform::DisplayId id = 1) const {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return Display{id, screen->name(), ScreenCoordinateHelper::deviceGeometry(screen)};
    }

    // A snapshot of the primary screen whose image has `scale` pixels per point.
    DisplaySnapshot snapshotAtScale(double scale) {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QSize size(int(std::lround(screen->geometry().width() * scale)),
                         int(std::lround(screen->geometry().height() * scale)));
        return DisplaySnapshot{screen, primaryDisplay(), server.grabRegion(QRect(QPoint(0, 0), size), {}),
                               scale};
    }
};

// Three screens at scales 1, 2 and 1.5 beside one that no display drives. The offscreen platform
// orders its screens by name.
TEST_F(ScreenCaptureServiceTest, SnapshotsEveryMatchedScreenInScreenOrderAtNativePixelSize) {
    using testing::offscreenScreen;
    if (!testing::continuesWithScreens({offscreenScreen("A-Left", 0, 0, 1440, 900, 1.0),
                                        offscreenScreen("B-Orphan", 1440, 0, 800, 600, 1.0),
                                        offscreenScreen("C-Retina", 2240, 0, 1440, 900, 2.0),
                                        offscreenScreen("D-Laptop", 3680, 0, 1275, 800, 1.5)}))
        return;
    // Listed out of screen order; the last display's device size rounds differently from the
    // screen's (1912 against 1275 x 1.5 = 1912.5), and the snapshot keeps the promised size.
    server.content.displays = {Display{30, "D-Laptop", QRect(3680, 0, 1912, 1200)},
                               Display{10, "A-Left", QRect(0, 0, 1440, 900)},
                               Display{20, "C-Retina", QRect(2240, 0, 2880, 1800)}};

    const auto snapshots = testing::runTask(service.captureAllDisplaySnapshots())->get();

    ASSERT_EQ(snapshots.size(), 3u);
    const struct {
        const char* screen;
        platform::DisplayId display;
        QSize pixels;
        double scale;
    } expected[] = {{"A-Left", 10, {1440, 900}, 1.0},
                    {"C-Retina", 20, {2880, 1800}, 2.0},
                    {"D-Laptop", 30, {1913, 1200}, 1.5}};
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        SCOPED_TRACE(expected[i].screen);
        EXPECT_EQ(snapshots[i].screen.data(), screenNamed(expected[i].screen));
        EXPECT_EQ(snapshots[i].display.id, expected[i].display);
        EXPECT_EQ(snapshots[i].image.size(), expected[i].pixels);
        EXPECT_EQ(snapshots[i].devicePixelRatio, expected[i].scale);
    }
    EXPECT_EQ(snapshots[1].image.pixel(0, 0), TestDisplayServer::desktopPixel({2240, 0}));
    EXPECT_EQ(server.contentQueries, 1);
    ASSERT_EQ(server.regionGrabs.size(), 3u);
    EXPECT_EQ(server.regionGrabs[0].region, QRect(0, 0, 1440, 900));
}

TEST_F(ScreenCaptureServiceTest, ScreensAreMatchedByNameThenByDeviceGeometry) {
    if (!testing::continuesWithScreens({testing::offscreenScreen("Main", 100, 0, 1000, 800, 2.0)}))
        return;
    const QRect geometry = ScreenCoordinateHelper::deviceGeometry(QGuiApplication::primaryScreen());
    const QString name = QGuiApplication::primaryScreen()->name();
    const struct {
        const char* label;
        std::vector<Display> displays;
        std::optional<platform::DisplayId> id;
    } cases[] = {
        {"name wins over an earlier geometry match",
         {Display{1, "Other", geometry}, Display{2, name, QRect(5, 5, 10, 10)}},
         2},
        {"geometry when no name matches",
         {Display{1, "Other", QRect(1, 1, 2, 2)}, Display{3, "Else", geometry}},
         3},
        {"geometry in device pixels, origin kept", {Display{4, "Other", QRect(100, 0, 2000, 1600)}}, 4},
        {"nothing matches", {Display{1, "Other", QRect(100, 0, 1000, 800)}}, std::nullopt},
        {"no displays", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ScreenCoordinateHelper::displayID(QGuiApplication::primaryScreen(), c.displays), c.id);
    }
}

TEST_F(ScreenCaptureServiceTest, DisplayImagesLeaveOutThisProcessesWindowsAndItsQtWindows) {
    QWindow qtWindow;
    qtWindow.create();
    const auto qtId = static_cast<WindowId>(qtWindow.winId());
    server.content.displays = {primaryDisplay()};
    server.content.windows = {window(9001, QRect(0, 0, 100, 100), ownPid()),
                              window(9002, QRect(0, 0, 100, 100)),
                              window(qtId, QRect(0, 0, 100, 100), kOtherProcess),
                              window(9003, QRect(0, 0, 100, 100), std::nullopt, std::nullopt),
                              window(9004, QRect(0, 0, 100, 100), ownPid(), "Vantorell", 3, true)};

    testing::runTask(service.captureAllDisplaySnapshots())->get();
    testing::runTask(service.captureDisplaySnapshot(QGuiApplication::primaryScreen()))->get();

    ASSERT_EQ(server.regionGrabs.size(), 2u);
    for (const auto& grab : server.regionGrabs)
        EXPECT_EQ(grab.leftOut, (std::vector<WindowId>{9001, qtId, 9004}));
}

TEST_F(ScreenCaptureServiceTest, OneDisplaySnapshotFallsBackToTheFirstDisplayAtTheScreensScale) {
    server.content.displays = {Display{7, "Elsewhere", QRect(5000, 0, 640, 480)}, primaryDisplay(8)};
    const auto matched =
        testing::runTask(service.captureDisplaySnapshot(QGuiApplication::primaryScreen()))->get();
    EXPECT_EQ(matched.display.id, 8u);

    server.content.displays = {Display{7, "Elsewhere", QRect(5000, 0, 640, 480)}};
    const auto fallback =
        testing::runTask(service.captureDisplaySnapshot(QGuiApplication::primaryScreen()))->get();
    EXPECT_EQ(fallback.display.id, 7u);
    EXPECT_EQ(fallback.image.size(), QSize(640, 480));
    EXPECT_EQ(fallback.screen.data(), QGuiApplication::primaryScreen());
    EXPECT_EQ(server.regionGrabs.back().region, QRect(5000, 0, 640, 480));
}

// What each operation that lists the content throws when the listing fails.
TEST_F(ScreenCaptureServiceTest, AFailedListingIsAPermissionProblemOnlyWithoutPermission) {
    const std::function<void(ScreenCaptureService&)> operations[] = {
        [](ScreenCaptureService& s) { testing::runTask(s.captureAllDisplaySnapshots())->get(); },
        [](ScreenCaptureService& s) {
            testing::runTask(s.captureDisplaySnapshot(QGuiApplication::primaryScreen()))->get();
        },
        [](ScreenCaptureService& s) { testing::runTask(s.listPickableWindows())->get(); },
    };
    for (bool permitted : {true, false}) {
        for (const auto& operation : operations) {
            SCOPED_TRACE(permitted ? "permitted" : "not permitted");
            TestDisplayServer failing;
            failing.contentFailure = QStringLiteral("The X server refused the query.");
            failing.screenCapturePermission = permitted;
            ScreenCaptureService s(&failing);
            try {
                operation(s);
                ADD_FAILURE() << "no error";
            } catch (const ScreenCaptureError& error) {
                if (permitted) {
                    EXPECT_EQ(error.kind(), ScreenCaptureError::Kind::captureFailed);
                    EXPECT_EQ(error.message(), "Capture failed: The X server refused the query.");
                } else {
                    EXPECT_EQ(error.kind(), ScreenCaptureError::Kind::permissionDenied);
                    EXPECT_EQ(error.message(),
                              "Vantorell needs Linux Screen Recording permission to capture your screen.");
                }
            }
            EXPECT_EQ(failing.screenCaptureRequests, permitted ? 0 : 1);
            EXPECT_TRUE(failing.regionGrabs.empty());
        }
    }
}

TEST_F(ScreenCaptureServiceTest, NoMatchingDisplayIsNoDisplayFound) {
    const struct {
        const char* label;
        std::vector<Display> displays;
        bool oneScreen;
    } cases[] = {
        {"all snapshots, no display matches", {Display{1, "Other", QRect(9000, 0, 10, 10)}}, false},
        {"all snapshots, no display at all", {}, false},
        {"one screen, no display at all", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server.content.displays = c.displays;
        try {
            if (c.oneScreen)
                testing::runTask(service.captureDisplaySnapshot(QGuiApplication::primaryScreen()))->get();
            else
                testing::runTask(service.captureAllDisplaySnapshots())->get();
            ADD_FAILURE() << "no error";
        } catch (const ScreenCaptureError& error) {
            EXPECT_EQ(error.kind(), ScreenCaptureError::Kind::noDisplayFound);
            EXPECT_EQ(error.message(), "Could not find an active display to capture.");
        }
    }
    EXPECT_TRUE(server.regionGrabs.empty());
}

TEST_F(ScreenCaptureServiceTest, AFailedGrabEndsTheRunWithTheWindowSystemsOwnWords) {
    using testing::offscreenScreen;
    if (!testing::continuesWithScreens(
            {offscreenScreen("A", 0, 0, 640, 480, 1.0), offscreenScreen("B", 640, 0, 640, 480, 1.0)}))
        return;
    server.content.displays = {Display{1, "A", QRect(0, 0, 640, 480)},
                               Display{2, "B", QRect(640, 0, 640, 480)}};
    server.failingGrab = 1;
    try {
        testing::runTask(service.captureAllDisplaySnapshots())->get();
        ADD_FAILURE() << "no error";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.message(), "The display went away.");
    }
    // The first display was grabbed before the second failed: one after another.
    EXPECT_EQ(server.regionGrabs.size(), 2u);
}

TEST_F(ScreenCaptureServiceTest, WithoutScreensNothingIsCapturedAndTheHelpersHaveFallbacks) {
    if (!testing::continuesWithScreens({}))
        return;
    ASSERT_TRUE(QGuiApplication::screens().isEmpty());
    server.content.displays = {Display{1, "A", QRect(0, 0, 640, 480)}};
    server.content.windows = {window(5, QRect(0, 0, 10, 10))};

    EXPECT_THROW(testing::runTask(service.captureAllDisplaySnapshots())->get(), ScreenCaptureError);
    EXPECT_THROW(testing::runTask(service.captureDisplaySnapshot(nullptr))->get(), ScreenCaptureError);
    EXPECT_EQ(ScreenCoordinateHelper::screenContainingMouse(), nullptr);
    EXPECT_EQ(ScreenCoordinateHelper::primaryScreenHeight(), 1080.0);
    const auto windows = testing::runTask(service.listPickableWindows())->get();
    EXPECT_TRUE(windows.empty());
    // A window on no screen and no primary screen: captured at scale 2.
    PickableWindow tiny{5, server.content.windows[0], "Editor", "", QRectF(0, 0, 10, 10)};
    EXPECT_EQ(testing::runTask(service.captureWindow(tiny))->get().size(), QSize(20, 20));
}

TEST_F(ScreenCaptureServiceTest, CropsInPointsScaledByTheImageOverTheScreenFrame) {
    const struct {
        const char* label;
        double scale;
        QRectF selection;
        std::optional<QRect> pixels; // none: no image
    } cases[] = {
        {"2 x 2 points at scale 2", 2.0, QRectF(10, 10, 2, 2), QRect(20, 20, 4, 4)},
        {"origin floored at scale 2", 2.0, QRectF(10.3, 4, 5, 5), QRect(20, 8, 10, 10)},
        {"scale 1 unchanged", 1.0, QRectF(3, 4, 50, 60), QRect(3, 4, 50, 60)},
        {"scale 1.5 floors the origin, rounds half sizes up", 1.5, QRectF(10.3, 1, 3, 3), QRect(15, 1, 5, 5)},
        {"reversed rectangle is standardised", 1.0, QRectF(40, 40, -10, -20), QRect(30, 20, 10, 20)},
        {"left of and above the display: only the part on it", 1.0, QRectF(-5, -7, 20, 30),
         QRect(0, 0, 15, 23)},
        {"from x = -300 to 50 gives 0 to 50", 1.0, QRectF(-300, 10, 350, 40), QRect(0, 10, 50, 40)},
        {"reaching onto a display on the left at scale 2", 2.0, QRectF(-100.25, 5, 130, 10),
         QRect(0, 10, 59, 20)},
        {"ending before the display begins", 1.0, QRectF(-30, 10, 20, 20), std::nullopt},
        {"past the right edge is cut there", 2.0, QRectF(790, 0, 30, 10), QRect(1580, 0, 20, 20)},
        {"1.9 points wide", 2.0, QRectF(10, 10, 1.9, 10), std::nullopt},
        {"1.9 points high", 1.0, QRectF(10, 10, 10, 1.9), std::nullopt},
        {"not a number", 1.0, QRectF(10, 10, std::numeric_limits<double>::quiet_NaN(), 10), std::nullopt},
        {"origin not a number", 1.0, QRectF(std::numeric_limits<double>::quiet_NaN(), 10, 10, 10),
         std::nullopt},
        {"entirely outside", 1.0, QRectF(5000, 5000, 10, 10), std::nullopt},
        {"huge", 1.0, QRectF(1e300, 0, 1e300, 10), std::nullopt},
    };
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().width(), 800);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const DisplaySnapshot snapshot = snapshotAtScale(c.scale);
        const auto crop = service.cropSnapshot(snapshot, c.selection);
        ASSERT_EQ(crop.has_value(), c.pixels.has_value());
        if (!crop)
            continue;
        const QRect expected = *c.pixels;
        EXPECT_EQ(crop->size(), expected.size());
        EXPECT_EQ(crop->pixel(0, 0), TestDisplayServer::desktopPixel(expected.topLeft()));
        EXPECT_EQ(crop->pixel(crop->width() - 1, crop->height() - 1),
                  TestDisplayServer::desktopPixel(expected.bottomRight()));
    }
}

// A snapshot whose pixels live in a buffer that says when it is freed, as the display image of a
// finished selection is freed once nothing refers to it.
TEST_F(ScreenCaptureServiceTest, ASmallCropLetsItsDisplayImageGoAndALargeOneSharesIt) {
    const struct {
        const char* label;
        QRectF selection;
        bool keepsDisplayImage;
    } cases[] = {
        {"a small crop", QRectF(10, 20, 30, 40), false},
        {"just under half the display", QRectF(0, 0, 400, 799), false},
        {"half the display", QRectF(0, 0, 400, 800), true},
        {"the whole display", QRectF(0, 0, 800, 800), true},
    };
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(800, 800));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QImage pixels = snapshotAtScale(1.0).image.convertToFormat(QImage::Format_ARGB32);
        auto* buffer = new std::vector<uchar>(pixels.constBits(), pixels.constBits() + pixels.sizeInBytes());
        bool freed = false;
        struct Owner {
            std::vector<uchar>* buffer;
            bool* freed;
        };
        std::optional<QImage> crop;
        {
            DisplaySnapshot snapshot = snapshotAtScale(1.0);
            snapshot.image = QImage(
                buffer->data(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format(),
                [](void* info) {
                    auto* owner = static_cast<Owner*>(info);
                    *owner->freed = true;
                    delete owner->buffer;
                    delete owner;
                },
                new Owner{buffer, &freed});
            crop = service.cropSnapshot(snapshot, c.selection);
        }
        ASSERT_TRUE(crop);
        EXPECT_EQ(freed, !c.keepsDisplayImage);
        const QPoint last = c.selection.toRect().bottomRight();
        EXPECT_EQ(crop->pixel(crop->width() - 1, crop->height() - 1), pixels.pixel(last));
        crop.reset();
        EXPECT_TRUE(freed);
    }
}

TEST_F(ScreenCaptureServiceTest, ACropOutlivesItsSnapshotAndAGoneScreenKeepsTheCaptureScale) {
    std::optional<QImage> crop;
    {
        DisplaySnapshot snapshot = snapshotAtScale(2.0);
        snapshot.screen = nullptr;
        crop = service.cropSnapshot(snapshot, QRectF(10, 20, 30, 40));
    }
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size(), QSize(60, 80));
    EXPECT_EQ(crop->pixel(59, 79), TestDisplayServer::desktopPixel({79, 119}));
}

// Two screens: the primary one at (0, 0) of 1440 x 900 points, another at scale 2 on its right.
TEST_F(ScreenCaptureServiceTest, ThePickerOffersOtherApplicationsOrdinaryWindowsInOrder) {
    using testing::offscreenScreen;
    if (!testing::continuesWithScreens({offscreenScreen("Main", 0, 0, 1440, 900, 1.0),
                                        offscreenScreen("Retina", 1440, 0, 800, 600, 2.0)}))
        return;
    QWindow qtWindow;
    qtWindow.create();
    const auto qtId = static_cast<WindowId>(qtWindow.winId());
    server.content.windows = {
        window(101, QRect(10, 100, 400, 300)),
        window(102, QRect(0, 0, 59, 100)),
        window(103, QRect(0, 0, 60, 39)),
        window(104, QRect(0, 0, 200, 200), kOtherProcess, "Editor", 3),
        window(105, QRect(0, 0, 200, 200), kOtherProcess, "Editor", 0, false),
        window(106, QRect(0, 0, 200, 200), ownPid()),
        window(qtId, QRect(0, 0, 200, 200)),
        // Ordinary windows whatever their class says: only the window type sets chrome apart.
        window(107, QRect(0, 0, 200, 200), kOtherProcess, "Dock"),
        window(108, QRect(0, 0, 200, 200), kOtherProcess, "Window Server"),
        window(109, QRect(0, 0, 200, 200), kOtherProcess, "Control Center"),
        window(110, QRect(0, 0, 60, 40), kOtherProcess, "dock"),
        window(111, QRect(20, 20, 300, 200), std::nullopt, std::nullopt),
        // 110 x 70 device pixels on the scale-2 screen: 55 x 35 points, too small.
        window(112, QRect(1500, 10, 110, 70)),
        window(113, QRect(1480, 20, 200, 100)),
    };
    server.content.windows[11].title.reset();

    const auto windows = testing::runTask(service.listPickableWindows())->get();

    ASSERT_EQ(windows.size(), 7u);
    EXPECT_EQ(windows[0].id, 101u);
    EXPECT_EQ(windows[0].appName, "Editor");
    EXPECT_EQ(windows[0].title, "Title 101");
    EXPECT_EQ(windows[0].frame, QRectF(10, 100, 400, 300));
    EXPECT_EQ(windows[0].platformWindow, server.content.windows[0]);
    EXPECT_EQ(windows[1].id, 107u);
    EXPECT_EQ(windows[2].id, 108u);
    EXPECT_EQ(windows[3].id, 109u);
    EXPECT_EQ(windows[4].id, 110u);
    EXPECT_EQ(windows[5].id, 111u);
    EXPECT_EQ(windows[5].appName, "Window");
    EXPECT_EQ(windows[5].title, "");
    EXPECT_EQ(windows[6].id, 113u);
    EXPECT_EQ(windows[6].frame, QRectF(1460, 10, 100, 50));
    EXPECT_EQ(server.contentQueries, 1);
}

TEST_F(ScreenCaptureServiceTest, AWindowIsCapturedAtTheScaleOfTheFirstScreenItMeets) {
    using testing::offscreenScreen;
    if (!testing::continuesWithScreens({offscreenScreen("Main", 0, 0, 1440, 900, 1.5),
                                        offscreenScreen("Retina", 1440, 0, 800, 600, 2.0)}))
        return;
    const WindowInfo info = window(21, QRect(0, 0, 50, 50));
    server.content.windows = {info};
    const struct {
        const char* label;
        QRectF frame;
        QSize pixels;
    } cases[] = {
        {"on the scale-2 screen", QRectF(1500, 10, 100, 50), {200, 100}},
        {"across both: the first in screen order", QRectF(1400, 10, 100, 50), {150, 75}},
        {"1 x 1 point is raised to 2 x 2", QRectF(1500, 10, 1, 1), {2, 2}},
        {"on no screen: the primary's scale", QRectF(-500, -500, 100, 10), {150, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const PickableWindow picked{21, info, "Editor", "", c.frame};
        EXPECT_EQ(testing::runTask(service.captureWindow(picked))->get().size(), c.pixels);
    }
    EXPECT_EQ(server.windowGrabs, std::vector<WindowId>(4, 21));
    EXPECT_EQ(server.contentQueries, 0);
}

TEST_F(ScreenCaptureServiceTest, AClosedWindowFailsWithTheWindowSystemsOwnWords) {
    const PickableWindow gone{77, window(77, QRect(0, 0, 100, 100)), "Editor", "", QRectF(0, 0, 100, 100)};
    try {
        testing::runTask(service.captureWindow(gone))->get();
        ADD_FAILURE() << "no error";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.message(), "The window is no longer available.");
    }
}

TEST_F(ScreenCaptureServiceTest, ScreenQuestionsFollowTheScreenOrderAndThePointer) {
    using testing::offscreenScreen;
    // The first screen (Qt's primary) is not the one at (0, 0).
    if (!testing::continuesWithScreens({offscreenScreen("A-Right", 1440, 0, 1000, 700, 1.0),
                                        offscreenScreen("B-Origin", 0, 0, 1440, 900, 1.0)}))
        return;
    EXPECT_EQ(ScreenCoordinateHelper::primaryScreenHeight(), 900.0);
    const struct {
        QPoint pointer;
        const char* screen;
    } cases[] = {
        {{1500, 10}, "A-Right"}, {{1439, 899}, "B-Origin"}, {{1440, 0}, "A-Right"}, {{-5, -5}, "A-Right"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        QCursor::setPos(c.pointer);
        ASSERT_NE(ScreenCoordinateHelper::screenContainingMouse(), nullptr);
        EXPECT_EQ(ScreenCoordinateHelper::screenContainingMouse()->name().toStdString(), c.screen);
    }
}

TEST_F(ScreenCaptureServiceTest, PermissionStateAndSettingsComeFromTheDisplayServer) {
    server.screenCapturePermission = false;
    EXPECT_FALSE(service.hasScreenRecordingPermission());
    server.screenCapturePermission = true;
    EXPECT_TRUE(service.hasScreenRecordingPermission());
    service.openScreenRecordingSettings();
    EXPECT_EQ(server.openedPanes,
              std::vector<platform::PermissionPane>{platform::PermissionPane::screenRecording});
    EXPECT_EQ(server.screenCaptureRequests, 0);
}

TEST_F(ScreenCaptureServiceTest, TheSharedServiceUsesTheSharedDisplayServer) {
    testing::ScopedSharedDisplayServer installed(server);
    server.content.displays = {primaryDisplay(5)};
    EXPECT_EQ(ScreenCoordinateHelper::displayID(QGuiApplication::primaryScreen()), 5u);
    const auto snapshots =
        testing::runTask(ScreenCaptureService::shared().captureAllDisplaySnapshots())->get();
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].display.id, 5u);
}

} // namespace
} // namespace vantorell
