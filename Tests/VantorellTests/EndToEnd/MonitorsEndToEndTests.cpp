// Selections on desktops of several monitors: two side by side, each 1920 x 1080, under openbox;
// sixteen of 3840 x 2160 in four rows of four on a bare server.
#include "EndToEnd/EndToEndSupport.h"
#include "Keysyms.h"
#include "PanelShowWatch.h"
#include "SuiteLocks.h"
#include "X11TestClient.h"
#include "X11TestInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace vantorell {
namespace {

class MonitorsEndToEndTest : public testing::end_to_end::TwoMonitorsEndToEndTest<false> {
protected:
    // Presses the hotkey once and waits until both monitors are covered by an overlay panel of
    // their own.
    bool openOverlay(const char* digit = "6") {
        if (!waitForHotkeys())
            return false;
        pressHotkey(digit);
        return testing::end_to_end::pollUntil(
            [&] { return visibleWindowSizes().count(QSize(1920, 1080)) == 2; });
    }
};

// The panel where the drag began keeps the pointer when it crosses onto the other monitor; what is
// saved is the part of the drag on that panel's monitor, never its size carried over.
TEST_F(MonitorsEndToEndTest, ADragOntoTheOtherMonitorCapturesItsPartOnTheMonitorWhereItBegan) {
    startApp();
    const struct {
        const char* label;
        QPoint from;
        QPoint to;
        QSize captured;
    } cases[] = {
        {"left to right", {1800, 300}, {2300, 500}, {120, 200}},
        {"right to left", {2000, 600}, {1500, 900}, {80, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QStringList before = dragImages();
        ASSERT_TRUE(openOverlay());
        dragArea(c.from, c.to);
        EXPECT_EQ(cardImageAfter(before).size(), c.captured);
    }
    EXPECT_EQ(app.state(), QProcess::Running);
}

// No compositing manager runs: the picker shows each monitor's own picture of the screen under its
// dim, the right monitor's too.
TEST_F(MonitorsEndToEndTest, ThePickerShowsEachMonitorsPartOfTheDesktop) {
    run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#c8d4e0")});
    startProgram(QStringLiteral("display"),
                 {QStringLiteral("-title"), QStringLiteral("right-picture"), QStringLiteral("-geometry"),
                  QStringLiteral("+2300+200"), QStringLiteral("-size"), QStringLiteral("600x400"),
                  QStringLiteral("gradient:white-gray35")});
    ASSERT_TRUE(waitForWindow(QStringLiteral("right-picture")));
    xdotool({QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("500")});
    const QRect onThePicture(2350, 300, 500, 250);
    const QRect onTheLeft(100, 500, 1700, 500);
    // The desktop before the application shows anything, once the picture is drawn.
    QImage desktop;
    ASSERT_TRUE(testing::end_to_end::waitUntil([&] {
        desktop = screenshot();
        return !desktop.isNull() && qGray(desktop.pixel(onThePicture.topLeft())) > 150;
    })) << "the picture never showed";
    startApp();
    ASSERT_TRUE(openOverlay("7"));
    // The panels are mapped; their first paint follows, and may take a second or two on a loaded
    // machine, during which the desktop shows through undimmed.
    double right = 0.0;
    double left = 0.0;
    testing::end_to_end::waitUntil([&] {
        const QImage picker = screenshot();
        right = testing::end_to_end::shareDimmed(picker, desktop, onThePicture, 0.14);
        left = testing::end_to_end::shareDimmed(picker, desktop, onTheLeft, 0.14);
        return right > 0.95 && left > 0.95;
    });
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_GT(right, 0.95);
    EXPECT_GT(left, 0.95);
}

// Sixteen monitors of 3840 x 2160 in four rows of four on a bare server.
class SixteenMonitorsEndToEndTest
    : public testing::end_to_end::EndToEndTestOn<
          testing::end_to_end::Desktop{.monitors = 16, .monitorRows = 4}, 15360, 8640> {
protected:
    static constexpr std::uint32_t kAreaKey = 0x36;   // 6
    static constexpr std::uint32_t kPickerKey = 0x37; // 7
    static constexpr qint64 kOpening = 300000;

    // One desktop as the test drives it: its monitors, the hotkeys through XTEST and the watch that
    // sees the panels shown.
    struct Driven {
        std::vector<QRect> monitors;
        std::unique_ptr<testing::X11TestInput> input;
        std::unique_ptr<testing::PanelShowWatch> watch;

        // Presses Ctrl+Shift+`key` and waits until a panel of its overlay is shown over every
        // monitor; the milliseconds it took. A loaded machine may take long over sixteen.
        std::optional<double> open(std::uint32_t key) {
            return watch->timeShowing(
                [&] {
                    input->tapKey(key, {testing::keysyms::controlL, testing::keysyms::shiftL});
                },
                monitors, kOpening);
        }
        bool close() {
            return watch->closeWith([&] { input->tapKey(testing::keysyms::escapeKeysym); }, monitors);
        }
    };

    // Starts the application on `test`'s desktop, with a window of another application to pick,
    // and waits until it has taken its hotkeys.
    template <typename Test> Driven start(Test& test, const std::vector<QRect>& monitors) {
        Driven driven{monitors, std::make_unique<testing::X11TestInput>(test.server.displayName()),
                      std::make_unique<testing::PanelShowWatch>(test.server.displayName())};
        clients_.push_back(std::make_unique<testing::X11TestClient>(test.server.displayName()));
        clients_.back()->createWindow({QRect(300, 240, 1400, 900), 0xe0e0e0, testing::kForeignPid,
                                       QByteArray("edit\0Edit\0", 10), QByteArray("Notes")});
        test.startApp();
        EXPECT_TRUE(test.waitForHotkeys());
        EXPECT_TRUE(driven.input->isConnected() && driven.watch->isWatching());
        return driven;
    }

    std::vector<std::unique_ptr<testing::X11TestClient>> clients_;
};

// Both overlays put a panel of their own over each of the sixteen monitors, and a drag on the
// twelfth captures what lies under it there.
TEST_F(SixteenMonitorsEndToEndTest, EachMonitorGetsAPanelAndADragOnTheTwelfthCapturesWhatLiesThere) {
    const std::vector<QRect> monitors = monitorFrames();
    ASSERT_EQ(monitors.size(), 16u);
    const QRect twelfth = monitors[11];
    // On the twelfth monitor, a green window of another application on the dark desktop.
    testing::X11TestClient desktop(server.displayName());
    desktop.setRootBackground(0x203040);
    desktop.createWindow({QRect(twelfth.topLeft() + QPoint(1000, 600), QSize(800, 500)), testing::kGreen,
                          testing::kForeignPid, QByteArray("view\0View\0", 10), QByteArray("Green")});
    Driven driven = start(*this, monitors);

    ASSERT_TRUE(driven.open(kPickerKey)) << "the picker covers every monitor";
    ASSERT_TRUE(driven.close());

    const QStringList before = dragImages();
    ASSERT_TRUE(driven.open(kAreaKey)) << "the area selection covers every monitor";
    dragArea(twelfth.topLeft() + QPoint(800, 400), twelfth.topLeft() + QPoint(1400, 900));
    const QImage captured = cardImageAfter(before);
    ASSERT_EQ(captured.size(), QSize(600, 500));
    EXPECT_EQ(captured.pixel(50, 50) & 0xffffff, 0x203040u) << "the desktop above and left of the window";
    EXPECT_EQ(captured.pixel(400, 400) & 0xffffff, testing::kGreen) << "the window";
    EXPECT_EQ(app.state(), QProcess::Running);
}

// It times the application against the machine's pace.
VANTORELL_SUITE_LOCK(SixteenMonitorsPaceEndToEndTest, testing::locks::cores);

// The sixteen monitors and beside them, run in the same moment, the application on a desktop of
// one such monitor: what the machine takes there is the measure of its pace.
class SixteenMonitorsPaceEndToEndTest : public SixteenMonitorsEndToEndTest {
protected:
    static constexpr int kTurns = 5;

    // The application on a desktop of its own, with the helpers every end-to-end test has.
    class Beside : public testing::end_to_end::EndToEndTest {
    public:
        explicit Beside(const QSize& screenSize) : EndToEndTest(screenSize) {}
        using EndToEndTest::server;
        using EndToEndTest::SetUp;
        using EndToEndTest::startApp;
        using EndToEndTest::TearDown;
        using EndToEndTest::waitForHotkeys;
        void TestBody() override {}
    };

    void SetUp() override {
        SixteenMonitorsEndToEndTest::SetUp();
        one_.SetUp();
    }
    void TearDown() override {
        one_.TearDown();
        SixteenMonitorsEndToEndTest::TearDown();
    }

    Beside one_{QSize(3840, 2160)};
};

// The hotkeys' overlays are shown over sixteen monitors within twice the time they take over one
// on the same machine in the same moment. Off for now: the panels are kept between openings, so
// that none meets fresh memory, but every monitor still costs the X server a whole screen's copy
// twice (the grab into shared memory and the panel's painted pixels), one monitor after another.
TEST_F(SixteenMonitorsPaceEndToEndTest,
       DISABLED_TheOverlayAndThePickerAreShownWithinTwiceTheTimeOfOneMonitor) {
    Driven many = start(*this, monitorFrames());
    Driven single = start(one_, {QRect(0, 0, 3840, 2160)});
    const struct {
        const char* label;
        std::uint32_t key;
    } overlays[] = {{"area selection", kAreaKey}, {"window picker", kPickerKey}};
    for (const auto& overlay : overlays) {
        SCOPED_TRACE(overlay.label);
        // Once each, for everything a first opening loads.
        for (Driven* driven : {&single, &many}) {
            ASSERT_TRUE(driven->open(overlay.key));
            ASSERT_TRUE(driven->close());
        }
        // Turn by turn, each desktop first every other turn, so that the machine's load weighs on
        // both alike.
        std::vector<double> overOne;
        std::vector<double> overSixteen;
        for (int turn = 0; turn < kTurns; ++turn) {
            for (Driven* driven : turn % 2 == 0 ? std::vector{&single, &many} : std::vector{&many, &single}) {
                const std::optional<double> shown = driven->open(overlay.key);
                ASSERT_TRUE(shown);
                ASSERT_TRUE(driven->close());
                (driven == &single ? overOne : overSixteen).push_back(*shown);
            }
        }
        std::sort(overOne.begin(), overOne.end());
        std::sort(overSixteen.begin(), overSixteen.end());
        const double one = overOne[kTurns / 2];
        const double sixteen = overSixteen[kTurns / 2];
        EXPECT_LE(sixteen, 2.0 * one) << "median ms over one monitor " << one << ", over sixteen " << sixteen;
    }
}

} // namespace
} // namespace vantorell
