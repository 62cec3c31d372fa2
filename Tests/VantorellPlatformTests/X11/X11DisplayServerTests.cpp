#include "Platform/X11/X11DisplayServer.h"

#include "EventLoopWait.h"
#include "MonitorLayout.h"
#include "Platform/X11/X11Connection.h"
#include "X11TestClient.h"
#include "XvfbServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>

namespace vantorell::platform {
namespace {

using testing::X11TestClient;

using testing::kBlue;
using testing::kGreen;
using testing::kRed;
constexpr std::uint32_t kForeignPid = 4242;

const WindowInfo* findWindow(const std::vector<WindowInfo>& windows, WindowId id) {
    for (const WindowInfo& window : windows) {
        if (window.id == id)
            return &window;
    }
    return nullptr;
}

std::vector<WindowId> idsOf(const std::vector<WindowInfo>& windows) {
    std::vector<WindowId> ids;
    for (const WindowInfo& window : windows)
        ids.push_back(window.id);
    return ids;
}

class X11DisplayServerTest : public ::testing::Test {
protected:
    explicit X11DisplayServerTest(const QStringList& serverArguments = {})
        : xvfb(QStringLiteral("1440x900x24"), serverArguments) {}

    void SetUp() override {
        ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
        auto connection = X11Connection::open(xvfb.displayName());
        ASSERT_TRUE(connection);
        server = std::make_unique<X11DisplayServer>(std::move(connection));
        client = std::make_unique<X11TestClient>(xvfb.displayName());
        ASSERT_TRUE(client->isConnected());
    }

    // A window of another application.
    xcb_window_t foreignWindow(QRect frame, QRgb colour = kRed) {
        return client->createWindow(
            {frame, colour, kForeignPid, QByteArray("editor\0Editor\0", 14), "Notes"});
    }
    // A window of this process.
    xcb_window_t ownWindow(QRect frame, QRgb colour = kBlue) {
        return client->createWindow(
            {frame, colour, std::uint32_t(::getpid()), QByteArray("vantorell\0Vantorell\0", 20), "Panel"});
    }

    testing::XvfbServer xvfb;
    std::unique_ptr<X11DisplayServer> server;
    std::unique_ptr<X11TestClient> client;
};

TEST_F(X11DisplayServerTest, TheScreenIsOneDisplayAndXTestMakesInputTrusted) {
    const DesktopContent content = server->desktopContent();
    ASSERT_EQ(content.displays.size(), 1u);
    EXPECT_EQ(content.displays[0].geometry, QRect(0, 0, 1440, 900));
    EXPECT_TRUE(server->hasComposite());
    EXPECT_TRUE(server->usesSharedMemory());
    EXPECT_TRUE(server->isTrustedForInput());
    EXPECT_TRUE(server->hasScreenCapturePermission());
    EXPECT_FALSE(server->openPermissionSettings(PermissionPane::accessibility));
}

// Launching maps no shared memory: the segment for screen-sized grabs is made only once a capture
// is on its way, a moment after it was asked for.
TEST_F(X11DisplayServerTest, SharedMemoryIsMadeReadyForTheFirstCaptureNotAtLaunch) {
    ASSERT_TRUE(server->usesSharedMemory());
    QElapsedTimer clock;
    clock.start();
    testing::waitUntil([&] { return clock.elapsed() > 2 * X11ImageGrabber::warmUpDelayMilliseconds; });
    EXPECT_EQ(server->spareSegments(), 0u);
    server->prepareForCapture();
    EXPECT_TRUE(testing::waitUntil([&] { return server->spareSegments() == 1; }));
}

// On a desktop of four monitors, a capture's preparation makes a segment ready for each; a grab of
// every monitor together takes one apiece and gives each its own part of the screen, as a grab of
// that monitor alone does; the segments come back for the next capture.
TEST_F(X11DisplayServerTest, AGrabOfEveryMonitorTakesASpareForEachAndGivesEachItsOwnPart) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), xvfb.displayName());
    const std::vector<QRect> monitors = testing::monitorGrid(QSize(720, 450), 2, 2);
    QString said;
    ASSERT_TRUE(testing::setMonitors(environment, monitors, said)) << said.toStdString();
    server = std::make_unique<X11DisplayServer>(X11Connection::open(xvfb.displayName()));
    const QRgb colours[] = {kRed, kGreen, kBlue, 0xffff00};
    for (std::size_t index = 0; index < monitors.size(); ++index)
        foreignWindow(QRect(monitors[index].topLeft() + QPoint(100, 100), QSize(200, 150)), colours[index]);

    server->prepareForCapture();
    ASSERT_TRUE(testing::waitUntil([&] { return server->spareSegments() == monitors.size(); }));
    {
        const std::vector<QImage> together = server->grabRegions(monitors, {});
        EXPECT_EQ(server->spareSegments(), 0u) << "each grab took a spare of its own";
        ASSERT_EQ(together.size(), monitors.size());
        for (std::size_t index = 0; index < monitors.size(); ++index) {
            SCOPED_TRACE(index);
            EXPECT_EQ(together[index].size(), monitors[index].size());
            EXPECT_EQ(together[index].pixel(150, 150) & 0xffffff, colours[index]);
            EXPECT_EQ(together[index], server->grabRegion(monitors[index], {}));
        }
    }
    EXPECT_EQ(server->spareSegments(), monitors.size()) << "kept for the next capture";
}

TEST_F(X11DisplayServerTest, WindowsAreListedFrontToBackWithWhatTheirOwnersSay) {
    const xcb_window_t foreign = foreignWindow(QRect(100, 100, 400, 300));
    const xcb_window_t own = ownWindow(QRect(200, 150, 200, 100));
    const xcb_window_t bare =
        client->createWindow({QRect(600, 600, 50, 30), kGreen, std::nullopt, {}, std::nullopt});
    const xcb_window_t popup =
        client->createWindow({QRect(700, 10, 80, 80), kGreen, kForeignPid, {}, std::nullopt, true});
    client->createWindow({QRect(0, 0, 300, 300), kGreen, kForeignPid, {}, std::nullopt, false, false});

    const std::vector<WindowInfo> windows = server->desktopContent().windows;

    EXPECT_EQ(idsOf(windows), (std::vector<WindowId>{popup, bare, own, foreign}));
    const WindowInfo* info = findWindow(windows, foreign);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->processId, std::optional<std::int64_t>(kForeignPid));
    EXPECT_EQ(info->applicationName, std::optional<QString>("Editor"));
    EXPECT_EQ(info->title, std::optional<QString>("Notes"));
    EXPECT_EQ(info->frame, QRect(100, 100, 400, 300));
    EXPECT_EQ(info->layer, window_layer::normal);
    EXPECT_TRUE(info->isOnScreen);
    EXPECT_EQ(findWindow(windows, own)->processId, std::optional<std::int64_t>(::getpid()));
    EXPECT_EQ(findWindow(windows, bare)->processId, std::nullopt);
    EXPECT_EQ(findWindow(windows, bare)->applicationName, std::nullopt);
    EXPECT_EQ(findWindow(windows, bare)->title, std::nullopt);
    EXPECT_EQ(findWindow(windows, popup)->layer, window_layer::popup);
}

TEST_F(X11DisplayServerTest, PropertiesFromOtherProcessesAreBoundedAndDecodedLeniently) {
    const xcb_window_t window = foreignWindow(QRect(10, 10, 100, 100));
    QByteArray hostile(200000, 'A');
    hostile.replace(0, 6, "\xff\xfe\nrm\t");
    client->setProperty(window, "_NET_WM_NAME", client->atom("UTF8_STRING"), 8, hostile);
    client->setProperty(window, "WM_CLASS", XCB_ATOM_STRING, 8, QByteArray("only-an-instance"));
    client->setProperty(window, "_NET_WM_PID", XCB_ATOM_STRING, 8, QByteArray("4242"));
    const xcb_window_t latin = foreignWindow(QRect(20, 20, 100, 100));
    client->setProperty(latin, "_NET_WM_NAME", XCB_ATOM_STRING, 8, QByteArray("wrong type"));
    client->setProperty(latin, "WM_NAME", XCB_ATOM_STRING, 8, QByteArray("Caf\xe9\0tail", 9));
    client->sync();

    const std::vector<WindowInfo> windows = server->desktopContent().windows;

    const WindowInfo* info = findWindow(windows, window);
    ASSERT_TRUE(info && info->title);
    EXPECT_LE(info->title->size(), 4096);
    EXPECT_TRUE(info->title->startsWith(QStringLiteral("\ufffd\ufffd rm ")));
    EXPECT_FALSE(info->title->contains(QLatin1Char('\n')));
    EXPECT_EQ(info->applicationName, std::nullopt);
    EXPECT_EQ(info->processId, std::nullopt);
    EXPECT_EQ(findWindow(windows, latin)->title, std::optional<QString>(QStringLiteral("Caf\u00e9")));
}

TEST_F(X11DisplayServerTest, TitlesInCompoundTextAreReadAsXlibWritesThem) {
    // xterm names its window so: Latin-1, Cyrillic after ESC - L (ISO 8859-5), Latin-1 again after
    // ESC - A, and what no such set holds in UTF-8 between ESC % G and ESC % @.
    const xcb_window_t window = client->createWindow(
        {QRect(10, 10, 100, 100), kRed, kForeignPid, QByteArray("xterm\0XTerm\0", 12), std::nullopt});
    client->setProperty(
        window, "WM_NAME", client->atom("COMPOUND_TEXT"), 8,
        QByteArray("caf\xe9 \x1b%G\xe2\x98\x95 x\xcc\x81\x1b%@ \x1b-L\xb7\xd0\xdc\xd5\xe2\xda\xd8 "
                   "\x1b-A\xe9t\xe9"));
    client->sync();

    const std::vector<WindowInfo> windows = server->desktopContent().windows;
    const WindowInfo* info = findWindow(windows, window);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title,
              std::optional<QString>(QStringLiteral(
                  "caf\u00e9 \u2615 x\u0301 \u0417\u0430\u043c\u0435\u0442\u043a\u0438 \u00e9t\u00e9")));
}

TEST_F(X11DisplayServerTest, TitlesInCompoundTextAreReadInTheTwoByteSetsOfChinaJapanAndKorea) {
    // Each set in the forms a designation may take: to G0 (its GL bytes), in the short form
    // ISO 2022 keeps for the first sets, and to G1 (its GR bytes).
    const QString japanese = QStringLiteral("\u4f1a\u8b70\u306e\u8b70\u4e8b\u9332");
    const QString chinese = QStringLiteral("\u6807\u9898");
    const QString korean = QStringLiteral("\ud55c\uad6d\uc5b4");
    const QByteArray jis("\x32\x71\x35\x44\x24\x4e\x35\x44\x3b\x76\x4f\x3f");
    const QByteArray gb("\x31\x6a\x4c\x62");
    const QByteArray ksc("\x47\x51\x31\x39\x3e\x6e");
    const auto high = [](QByteArray bytes) {
        for (char& byte : bytes)
            byte = char(byte | 0x80);
        return bytes;
    };
    const struct {
        const char* name;
        QByteArray compoundText;
        QString title;
    } cases[] = {
        {"JIS X 0208 in G0", "a \x1b$(B" + jis + "\x1b(B b", "a " + japanese + " b"},
        {"JIS X 0208 short", "\x1b$B" + jis + "\x1b(B.", japanese + "."},
        {"JIS C 6226 short", "\x1b$@" + jis, japanese},
        {"JIS X 0208 in G1", "a \x1b$)B" + high(jis) + " b", "a " + japanese + " b"},
        {"GB 2312 in G0", "\x1b$(A" + gb + "\x1b(B 1", chinese + " 1"},
        {"GB 2312 short", "\x1b$A" + gb, chinese},
        {"GB 2312 in G1", "\x1b$)A" + high(gb) + " 1", chinese + " 1"},
        {"KS C 5601 in G0", "\x1b$(C" + ksc.left(2) + " " + ksc.mid(2) + "\x1b(B!",
         korean.left(1) + " " + korean.mid(1) + "!"},
        {"KS C 5601 in G1", "\x1b$)C" + high(ksc), korean},
        // A set in each half at once: Korean in GL, Latin-1 in GR.
        {"G0 and G1 together", "\x1b$(C" + ksc + "\xe9", korean + QStringLiteral("\u00e9")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const xcb_window_t window = client->createWindow(
            {QRect(10, 10, 100, 100), kRed, kForeignPid, QByteArray("xterm\0XTerm\0", 12), std::nullopt});
        client->setProperty(window, "WM_NAME", client->atom("COMPOUND_TEXT"), 8, testCase.compoundText);
        client->sync();
        const std::vector<WindowInfo> windows = server->desktopContent().windows;
        const WindowInfo* info = findWindow(windows, window);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->title, std::optional<QString>(testCase.title));
    }
}

TEST_F(X11DisplayServerTest, AnXtermTitleInChineseJapaneseAndKoreanReadsAsTyped) {
    // xterm names its window in COMPOUND_TEXT only, in the sets Xlib picks for the characters.
    const QString title = QStringLiteral(
        "\u4f1a\u8b70\u306e\u8b70\u4e8b\u9332 \u2014 \u4e2d\u6587\u6807\u9898 \ud55c\uad6d\uc5b4");
    QProcess xterm;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), xvfb.displayName());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    xterm.setProcessEnvironment(environment);
    xterm.start(QStringLiteral("xterm"), {QStringLiteral("-T"), title, QStringLiteral("-e"),
                                          QStringLiteral("sleep"), QStringLiteral("600")});
    ASSERT_TRUE(xterm.waitForStarted());
    std::optional<QString> seen;
    const bool named = testing::waitUntil([&] {
        for (const WindowInfo& window : server->desktopContent().windows) {
            if (window.applicationName == QStringLiteral("XTerm") && window.title &&
                !window.title->isEmpty()) {
                seen = window.title;
                return true;
            }
        }
        return false;
    });
    xterm.kill();
    xterm.waitForFinished();
    ASSERT_TRUE(named);
    EXPECT_EQ(seen, std::optional<QString>(title));
}

// A window manager publishes its stacking list and frames its clients; a list left behind by a
// manager that has gone is not believed.
TEST_F(X11DisplayServerTest, TheWindowManagersStackingListIsUsedOnlyWhileTheManagerLives) {
    const xcb_window_t frame =
        client->createWindow({QRect(100, 80, 420, 330), kGreen, std::nullopt, {}, std::nullopt});
    const xcb_window_t framed =
        client->createWindow({QRect(0, 0, 400, 300), kRed, kForeignPid, QByteArray("a\0A\0", 4), "Framed"});
    client->reparent(framed, frame, 10, 30);
    client->map(framed);
    const xcb_window_t plain = foreignWindow(QRect(600, 100, 200, 200));
    const xcb_window_t unlisted = foreignWindow(QRect(700, 500, 200, 200));
    client->setCardinals(client->root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {plain, framed});
    const xcb_window_t menu =
        client->createWindow({QRect(650, 120, 100, 100), kGreen, kForeignPid, {}, std::nullopt, true});
    const xcb_window_t check =
        client->createWindow({QRect(-10, -10, 1, 1), 0, std::nullopt, {}, std::nullopt, true, false});

    const std::vector<WindowId> withoutManager = idsOf(server->desktopContent().windows);
    EXPECT_EQ(withoutManager, (std::vector<WindowId>{menu, unlisted, plain, frame}));

    client->setCardinals(client->root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
    client->setCardinals(check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
    client->sync();
    const std::vector<WindowInfo> managed = server->desktopContent().windows;
    // The menu is no managed window, yet it is on the screen.
    EXPECT_EQ(idsOf(managed), (std::vector<WindowId>{menu, framed, plain}));
    // The frame the manager drew around the client is part of the window.
    EXPECT_EQ(managed[1].frame, QRect(100, 80, 420, 330));
    EXPECT_EQ(managed[1].title, std::optional<QString>("Framed"));
    EXPECT_EQ(managed[0].layer, window_layer::popup);
}

// openbox publishes an empty stacking list until it manages its first window.
TEST_F(X11DisplayServerTest, AnEmptyStackingListOfALiveManagerListsNoManagedWindow) {
    const xcb_window_t check =
        client->createWindow({QRect(-10, -10, 1, 1), 0, std::nullopt, {}, std::nullopt, true, false});
    client->setCardinals(client->root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
    client->setCardinals(check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
    client->setCardinals(client->root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {});
    foreignWindow(QRect(600, 100, 200, 200));
    client->sync();
    EXPECT_TRUE(server->desktopContent().windows.empty());
    EXPECT_EQ(server->displays().size(), 1u);
}

TEST_F(X11DisplayServerTest, KindsOfWindowsGetTheirLayers) {
    const struct {
        const char* type;
        const char* state;
        int layer;
    } cases[] = {
        {"_NET_WM_WINDOW_TYPE_NORMAL", nullptr, window_layer::normal},
        {"_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE_ABOVE", window_layer::keepAbove},
        {"_NET_WM_WINDOW_TYPE_DOCK", nullptr, window_layer::dock},
        {"_NET_WM_WINDOW_TYPE_DESKTOP", nullptr, window_layer::desktop},
        {"_NET_WM_WINDOW_TYPE_TOOLTIP", nullptr, window_layer::tooltip},
        {"_NET_WM_WINDOW_TYPE_POPUP_MENU", nullptr, window_layer::popup},
        {"_NET_WM_WINDOW_TYPE_NOTIFICATION", nullptr, window_layer::notification},
        {nullptr, "_NET_WM_STATE_BELOW", window_layer::below},
    };
    std::vector<xcb_window_t> windows;
    for (const auto& c : cases) {
        const xcb_window_t window = foreignWindow(QRect(10, 10, 100, 100));
        if (c.type)
            client->setCardinals(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {client->atom(c.type)});
        if (c.state)
            client->setCardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM, {client->atom(c.state)});
        windows.push_back(window);
    }
    client->sync();
    const std::vector<WindowInfo> listed = server->desktopContent().windows;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(cases[i].type ? cases[i].type : cases[i].state);
        ASSERT_TRUE(findWindow(listed, windows[i]));
        EXPECT_EQ(findWindow(listed, windows[i])->layer, cases[i].layer);
    }
}

TEST_F(X11DisplayServerTest, ALeftOutWindowShowsWhatIsUnderItAndWindowsAboveItStay) {
    foreignWindow(QRect(100, 100, 400, 300), kRed);
    const xcb_window_t own = ownWindow(QRect(200, 150, 400, 80));
    // Above our window, overlapping its right end.
    foreignWindow(QRect(550, 120, 100, 200), kGreen);

    const QRect display(0, 0, 1440, 900);
    const QImage plain = server->grabRegion(display, {});
    const QImage without = server->grabRegion(display, {own});

    ASSERT_EQ(without.size(), QSize(1440, 900));
    EXPECT_EQ(plain.pixel(300, 180), qRgb(0, 0, 255));
    EXPECT_EQ(without.pixel(300, 180), qRgb(255, 0, 0));
    EXPECT_EQ(without.pixel(560, 180), qRgb(0, 255, 0));
    // Nothing but the root under this part of our window, and no wallpaper: the root, black.
    EXPECT_EQ(without.pixel(520, 180), qRgb(0, 0, 0));
    EXPECT_EQ(without.pixel(150, 120), plain.pixel(150, 120));
    EXPECT_EQ(without.pixel(5, 5), plain.pixel(5, 5));
}

TEST_F(X11DisplayServerTest, ALeftOutWindowOverTheWallpaperShowsTheWallpaper) {
    client->setWallpaper(0xffff00);
    const xcb_window_t own = ownWindow(QRect(200, 150, 400, 80));
    const QImage image = server->grabRegion(QRect(100, 100, 600, 300), {own});
    ASSERT_EQ(image.size(), QSize(600, 300));
    EXPECT_EQ(image.pixel(300 - 100, 180 - 100), qRgb(255, 255, 0));
}

// Where nothing but the root lies under a left-out window, its place shows what the root shows
// beside it: a published wallpaper, else the root's plain colour; in a grab of the whole screen,
// in one that holds no bare root at all, and in the frames of a stream.
TEST_F(X11DisplayServerTest, ALeftOutWindowOverTheBareRootShowsWhatTheRootShows) {
    // The left-out window's upper part lies over another window, its lower part over the root.
    foreignWindow(QRect(0, 0, 1440, 100), kRed);
    const xcb_window_t own = ownWindow(QRect(600, 80, 240, 44));
    const QPoint overWindow(700, 90);
    const QPoint overRoot(700, 110);
    const std::vector<QRect> regions = {QRect(0, 0, 1440, 900), QRect(620, 85, 200, 30)};
    const auto expectShown = [&](const QImage& image, const QRect& region, QRgb colour) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(region.width()).arg(region.height()).toStdString());
        EXPECT_EQ(image.pixel(overWindow - region.topLeft()), qRgb(255, 0, 0));
        EXPECT_EQ(QColor(image.pixel(overRoot - region.topLeft())).name(), QColor(colour).name());
    };
    struct Case {
        const char* what;
        std::function<void()> desktop;
        QRgb shown;
    };
    const std::vector<Case> cases = {
        {"a plain root", [&] { client->setRootBackground(0x3366cc); }, 0x3366cc},
        {"a wallpaper in the older property", [&] { client->setWallpaper(0x20c040, "ESETROOT_PMAP_ID"); },
         0x20c040},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        test.desktop();
        for (const QRect& region : regions)
            expectShown(server->grabRegion(region, {own}), region, test.shown);
    }

    // A stream's grabs keep what lies under the window between frames.
    server->followWindows();
    for (const QRect& region : regions)
        expectShown(server->grabFollowed(region, {own}, {}), region, 0x20c040);
    // A plain colour is set without a word to anyone, and reaches the next frame.
    client->deleteProperty(client->root(), "ESETROOT_PMAP_ID");
    client->setRootBackground(0xe0d0c0);
    for (const QRect& region : regions) {
        server->grabFollowed(region, {own}, {});
        expectShown(server->grabFollowed(region, {own}, {}), region, 0xe0d0c0);
    }
}

TEST_F(X11DisplayServerTest, ALeftOutWindowOverATranslucentWindowShowsItBlended) {
    foreignWindow(QRect(100, 100, 400, 300), kRed);
    // Half-transparent blue, premultiplied.
    client->createWindow(
        {QRect(150, 120, 300, 200), 0x80000080, kForeignPid, {}, std::nullopt, false, true, 32});
    const xcb_window_t own = ownWindow(QRect(200, 150, 100, 50), kGreen);
    const QImage image = server->grabRegion(QRect(0, 0, 1440, 900), {own});
    const QRgb blended = image.pixel(250, 170);
    EXPECT_NEAR(qRed(blended), 127, 2);
    EXPECT_EQ(qGreen(blended), 0);
    EXPECT_NEAR(qBlue(blended), 128, 2);
}

TEST_F(X11DisplayServerTest, AShapedWindowIsRepaintedOnlyWithinItsShape) {
    foreignWindow(QRect(100, 100, 400, 300), kRed);
    const xcb_window_t shaped = foreignWindow(QRect(150, 120, 300, 200), kGreen);
    client->setBoundingShape(shaped, QRect(0, 0, 150, 200));
    const xcb_window_t own = ownWindow(QRect(200, 150, 200, 100));

    const QImage image = server->grabRegion(QRect(0, 0, 1440, 900), {own});

    EXPECT_EQ(image.pixel(250, 200), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(350, 200), qRgb(255, 0, 0));
}

TEST_F(X11DisplayServerTest, AWindowGrabShowsTheWholeWindowEvenWhereItIsCovered) {
    const xcb_window_t foreign = foreignWindow(QRect(100, 100, 400, 300), kRed);
    foreignWindow(QRect(300, 50, 400, 500), kGreen);

    const QImage image = server->grabWindow(foreign);

    ASSERT_EQ(image.size(), QSize(400, 300));
    for (const QPoint point : {QPoint(0, 0), QPoint(150, 150), QPoint(250, 150), QPoint(399, 299)}) {
        SCOPED_TRACE(point.x());
        EXPECT_EQ(image.pixel(point), qRgb(255, 0, 0));
    }
}

// Another program decides its window's size; past a few screens' worth of pixels only what the
// screen shows is taken, so a hostile size cannot freeze the app or fill its memory.
TEST_F(X11DisplayServerTest, AHugeForeignWindowIsGrabbedOnlyWhereTheScreenShowsIt) {
    const struct {
        const char* name;
        QRect frame;
        QSize expected;
    } cases[] = {
        {"9000 x 9000 at the origin", QRect(0, 0, 9000, 9000), QSize(1440, 900)},
        {"40000 x 2000 reaching past the left edge", QRect(-200, 100, 40000, 2000), QSize(1440, 800)},
        {"a little off screen, within the budget", QRect(1200, 700, 400, 300), QSize(400, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t window = foreignWindow(c.frame, kGreen);
        client->sync();
        const QImage image = server->grabWindow(window);
        EXPECT_EQ(image.size(), c.expected);
        EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), qRgb(0, 255, 0));
        xcb_destroy_window(client->get(), window);
        client->sync();
    }
}

TEST_F(X11DisplayServerTest, GrabbingAGoneOrHiddenWindowFails) {
    const xcb_window_t hidden = foreignWindow(QRect(100, 100, 400, 300));
    client->unmap(hidden);
    const xcb_window_t destroyed = foreignWindow(QRect(100, 100, 400, 300));
    xcb_destroy_window(client->get(), destroyed);
    client->sync();

    EXPECT_THROW(server->grabWindow(hidden), DisplayServerError);
    EXPECT_THROW(server->grabWindow(destroyed), DisplayServerError);
    EXPECT_THROW(server->grabRegion(QRect(5000, 5000, 10, 10), {}), DisplayServerError);
    // Leaving out windows that are gone or hidden changes nothing.
    EXPECT_EQ(server->grabRegion(QRect(0, 0, 1440, 900), {destroyed, hidden}),
              server->grabRegion(QRect(0, 0, 1440, 900), {}));
}

TEST_F(X11DisplayServerTest, ARegionReachingPastTheScreenIsFilledWithBlack) {
    foreignWindow(QRect(1400, 860, 40, 40), kRed);
    const QImage image = server->grabRegion(QRect(1420, 880, 40, 40), {});
    ASSERT_EQ(image.size(), QSize(40, 40));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(30, 30), qRgb(0, 0, 0));
}

TEST_F(X11DisplayServerTest, AGrabApartRunsOnAnotherThreadAndSeesWhatAGrabHereSees) {
    foreignWindow(QRect(100, 100, 400, 300), kRed);
    ownWindow(QRect(200, 150, 400, 80));
    client->sync();
    const QRect display(0, 0, 1440, 900);
    const QImage here = server->grabRegion(display, {});
    std::optional<QImage> apart;
    std::optional<QImage> pastTheEdge;
    std::thread other([&] {
        apart = server->grabRegionApart(display);
        pastTheEdge = server->grabRegionApart(QRect(1420, 880, 40, 40));
    });
    other.join();
    ASSERT_TRUE(apart.has_value());
    EXPECT_EQ(apart->convertToFormat(QImage::Format_RGB32), here.convertToFormat(QImage::Format_RGB32))
        << "this process's windows stay in, as they do in a grab leaving nothing out";
    EXPECT_EQ(apart->pixel(300, 180), qRgb(0, 0, 255));
    ASSERT_TRUE(pastTheEdge.has_value());
    ASSERT_EQ(pastTheEdge->size(), QSize(40, 40));
    EXPECT_EQ(pastTheEdge->pixel(30, 30), qRgb(0, 0, 0));
    EXPECT_THROW(server->grabRegionApart(QRect(2000, 2000, 10, 10)), DisplayServerError);
}

TEST_F(X11DisplayServerTest, ThePointerIsWhereItWasWarped) {
    client->warpPointer(321, 123);
    EXPECT_EQ(server->pointerPosition(), std::optional<QPoint>(QPoint(321, 123)));
}

// A server without Composite, shared memory or XTEST.
class BareX11DisplayServerTest : public X11DisplayServerTest {
protected:
    BareX11DisplayServerTest()
        : X11DisplayServerTest({"-extension", "Composite", "-extension", "MIT-SHM", "-extension", "XTEST"}) {}
};

TEST_F(BareX11DisplayServerTest, LeftOutWindowsAreUnmappedForTheGrabAndComeBack) {
    ASSERT_FALSE(server->hasComposite());
    EXPECT_FALSE(server->usesSharedMemory());
    EXPECT_FALSE(server->isTrustedForInput());
    foreignWindow(QRect(100, 100, 400, 300), kRed);
    const xcb_window_t own = ownWindow(QRect(200, 150, 200, 100));

    const QImage image = server->grabRegion(QRect(0, 0, 1440, 900), {own});

    EXPECT_EQ(image.pixel(300, 180), qRgb(255, 0, 0));
    client->sync();
    EXPECT_EQ(server->grabRegion(QRect(0, 0, 1440, 900), {}).pixel(300, 180), qRgb(0, 0, 255));
}

} // namespace
} // namespace vantorell::platform
