// The selection over several screens of different scales. Offscreen Qt takes its screens from a
// file named at start-up, so each test runs on in a child copy of the test program.
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"

#include "Platform/CompositorWatch.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionOverlayView.h"
#include "Vantorell/UI/AreaSelection/RecordOptionsBar.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"
#include "Vantorell/UI/OverlaySession/SelectionOverlayBar.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include "ChildTestRun.h"
#include "EventLoopWait.h"
#include "TestDisplayServer.h"
#include "TestImages.h"
#include "UI/SelectionOverlayTestSupport.h"

#include <QCoro/QCoroTask>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace vantorell {
namespace {

using testing::offscreenScreen;

// A at scale 1, B at scale 2, C at scale 1.5, side by side.
bool continuesWithThreeScreens() {
    return testing::continuesWithScreens({offscreenScreen(QStringLiteral("A"), 0, 0, 1280, 800, 1.0),
                                          offscreenScreen(QStringLiteral("B"), 1280, 0, 1440, 900, 2.0),
                                          offscreenScreen(QStringLiteral("C"), 2720, 0, 1000, 700, 1.5)});
}

using testing::screenNamed;

// Whether `outcome` is a drag of `localRect` on the screen `name` over the snapshot of display `id`.
::testing::AssertionResult isDragOver(const AreaSelectionOutcome& outcome, const char* name,
                                      platform::DisplayId id, const QRectF& localRect) {
    const auto* area = std::get_if<AreaSelectionOutcome::Area>(&outcome.kind);
    if (!area)
        return ::testing::AssertionFailure() << "no dragged area";
    if (area->screen != screenNamed(QString::fromLatin1(name)))
        return ::testing::AssertionFailure() << "on another screen";
    if (!area->snapshot || area->snapshot->display.id != id)
        return ::testing::AssertionFailure() << "over another snapshot";
    if (area->localRect != localRect)
        return ::testing::AssertionFailure() << "the area is " << area->localRect.x() << ", "
                                             << area->localRect.y() << " " << area->localRect.width() << " x "
                                             << area->localRect.height();
    return ::testing::AssertionSuccess();
}

// Awaits one selection and keeps what it ended with.
QCoro::Task<> awaitSelection(AreaSelectionController& controller, AreaSelectionMode mode,
                             std::optional<std::vector<DisplaySnapshot>> snapshots,
                             std::vector<AreaSelectionOutcome>& ended) {
    ended.push_back(co_await controller.select(mode, std::move(snapshots)));
}

DisplaySnapshot snapshotOf(QScreen* screen, platform::DisplayId id) {
    const double scale = screen->devicePixelRatio();
    QImage image(qRound(screen->geometry().width() * scale), qRound(screen->geometry().height() * scale),
                 QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return DisplaySnapshot{screen, platform::Display{id, screen->name(), {}}, image, scale};
}

std::vector<DisplaySnapshot> snapshotsOf(const QStringList& names) {
    std::vector<DisplaySnapshot> snapshots;
    platform::DisplayId id = 1;
    for (const QString& name : names)
        snapshots.push_back(snapshotOf(screenNamed(name), id++));
    return snapshots;
}

class AreaSelectionControllerTest : public ::testing::Test {
protected:
    void TearDown() override {
        controller.cancelSilently();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Begins a selection whose completion records the outcome and whether any panel was still
    // on screen when it ran.
    void begin(AreaSelectionMode mode, const std::optional<std::vector<DisplaySnapshot>>& snapshots) {
        controller.beginSelection(mode, snapshots, [this](const AreaSelectionOutcome& outcome) {
            outcomes.push_back(outcome);
            for (const auto& panel : shownPanels)
                panelsVisibleAtCompletion = panelsVisibleAtCompletion || (panel && panel->isVisible());
        });
        shownPanels = controller.panels();
    }

    AreaSelectionOverlayView* viewOn(const QString& name) { return controller.viewOn(screenNamed(name)); }

    AppPreferences preferences{std::make_shared<InMemorySettingsStore>()};
    AreaSelectionController controller{preferences};
    std::vector<AreaSelectionOutcome> outcomes;
    std::vector<QPointer<KeyHandlingOverlayPanel>> shownPanels;
    bool panelsVisibleAtCompletion = false;
};

TEST_F(AreaSelectionControllerTest, ADragOnAnotherScreenNamesThatScreenAndItsSnapshot) {
    if (!continuesWithThreeScreens())
        return;
    QCursor::setPos(100, 100);
    begin(AreaSelectionMode::captureArea, snapshotsOf({"A", "B", "C"}));

    ASSERT_EQ(controller.panels().size(), 3u);
    for (const QString name : {"A", "B", "C"}) {
        SCOPED_TRACE(name.toStdString());
        AreaSelectionOverlayView* view = viewOn(name);
        ASSERT_NE(view, nullptr);
        QScreen* screen = screenNamed(name);
        EXPECT_EQ(view->window()->geometry(), screen->geometry());
        EXPECT_TRUE(view->hasSnapshot());
        EXPECT_EQ(view->devicePixelRatio(), screen->devicePixelRatio());
        EXPECT_EQ(view->showsInstructions(), name == "A") << "the bar goes on the pointer's screen only";
    }
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);

    testing::drag(viewOn("C"), {500, 400}, {300, 100}, {{490, 390}});

    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(isDragOver(outcomes.front(), "C", 3, QRectF(300, 100, 200, 300)));
    EXPECT_FALSE(panelsVisibleAtCompletion);
    EXPECT_FALSE(controller.isSelecting());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(AreaSelectionControllerTest, WhichScreensGetPanelsAndWhatTheyShow) {
    if (!continuesWithThreeScreens())
        return;
    QCursor::setPos(1500, 100);
    const struct {
        const char* label;
        std::optional<std::vector<DisplaySnapshot>> snapshots;
        QStringList covered;
        bool frozen;
    } cases[] = {
        {"no snapshots: the live screen everywhere", std::nullopt, {"A", "B", "C"}, false},
        {"an empty list counts as none", std::vector<DisplaySnapshot>{}, {"A", "B", "C"}, false},
        {"snapshots of two screens: two panels", snapshotsOf({"C", "B"}), {"C", "B"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        outcomes.clear();
        begin(AreaSelectionMode::scrollingCapture, c.snapshots);
        ASSERT_EQ(controller.panels().size(), std::size_t(c.covered.size()));
        for (std::size_t i = 0; i < controller.panels().size(); ++i)
            EXPECT_EQ(controller.panels()[i]->overlaidScreen()->name(), c.covered[qsizetype(i)]);
        for (const QString& name : c.covered)
            EXPECT_EQ(viewOn(name)->hasSnapshot(), c.frozen);
        EXPECT_TRUE(viewOn("B")->showsInstructions());

        testing::drag(viewOn("B"), {10, 10}, {60, 40});
        ASSERT_EQ(outcomes.size(), 1u);
        const auto& area = std::get<AreaSelectionOutcome::Area>(outcomes.front().kind);
        EXPECT_EQ(area.screen, screenNamed("B"));
        EXPECT_EQ(area.snapshot.has_value(), c.frozen);
    }
}

TEST_F(AreaSelectionControllerTest, KeysEndTheSelectionOnlyAsTheModeAllows) {
    if (!continuesWithThreeScreens())
        return;
    QCursor::setPos(100, 100);
    begin(AreaSelectionMode::captureArea, snapshotsOf({"A", "B", "C"}));
    QTest::keyClick(controller.panels()[1], Qt::Key_Space);
    EXPECT_TRUE(outcomes.empty()) << "Space means nothing outside recording";
    EXPECT_TRUE(controller.isSelecting());

    QTest::keyClick(controller.panels()[1], Qt::Key_Escape);
    QTest::keyClick(shownPanels[1], Qt::Key_Escape);
    ASSERT_EQ(outcomes.size(), 1u) << "the second Esc finds nothing to end";
    EXPECT_TRUE(std::holds_alternative<AreaSelectionOutcome::Cancelled>(outcomes.front().kind));
    EXPECT_FALSE(panelsVisibleAtCompletion);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // In record mode Space records the screen under the pointer when the key goes down.
    outcomes.clear();
    begin(AreaSelectionMode::recordArea, std::nullopt);
    EXPECT_TRUE(viewOn("A")->showsInstructions());
    QCursor::setPos(3000, 300);
    QTest::keyClick(controller.panels()[0], Qt::Key_Space);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(std::get<AreaSelectionOutcome::FullScreen>(outcomes.front().kind).screen, screenNamed("C"));
}

TEST_F(AreaSelectionControllerTest, ANewSelectionReplacesTheRunningOneSilently) {
    if (!continuesWithThreeScreens())
        return;
    QCursor::setPos(100, 100);
    int oldCompletions = 0;
    controller.beginSelection(AreaSelectionMode::captureArea, snapshotsOf({"A", "B", "C"}),
                              [&](const AreaSelectionOutcome&) { ++oldCompletions; });
    // A panel taken down may serve the next selection; the old selection's views go.
    std::vector<QPointer<QWidget>> oldViews;
    for (const auto& panel : controller.panels())
        oldViews.emplace_back(panel->content());
    begin(AreaSelectionMode::captureOCR, snapshotsOf({"A", "B", "C"}));
    for (const auto& view : oldViews)
        EXPECT_TRUE(!view || view->isHidden()) << "the replaced selection shows nothing any more";

    QTest::keyClick(controller.panels()[0], Qt::Key_Escape);
    EXPECT_EQ(oldCompletions, 0);
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "one push and one pop per selection";

    controller.cancelSilently();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "nothing popped when idle";
}

// The awaited selection: the drag's outcome with the snapshot it was made over once the panels
// have gone; a selection replaced by another or ended silently ends as cancelled, once.
TEST_F(AreaSelectionControllerTest, AnAwaitedSelectionEndsWithItsOutcomeOrAsCancelled) {
    if (!continuesWithThreeScreens())
        return;
    QCursor::setPos(100, 100);
    std::vector<AreaSelectionOutcome> ended;
    awaitSelection(controller, AreaSelectionMode::captureArea, snapshotsOf({"A", "B", "C"}), ended);
    EXPECT_TRUE(ended.empty());
    testing::drag(viewOn("B"), {40, 30}, {240, 130});
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(isDragOver(ended.front(), "B", 2, QRectF(40, 30, 200, 100)));
    EXPECT_FALSE(controller.isSelecting());

    ended.clear();
    awaitSelection(controller, AreaSelectionMode::captureOCR, snapshotsOf({"A"}), ended);
    awaitSelection(controller, AreaSelectionMode::recordArea, std::nullopt, ended);
    ASSERT_EQ(ended.size(), 1u) << "the replaced selection ends at once";
    EXPECT_TRUE(std::holds_alternative<AreaSelectionOutcome::Cancelled>(ended.front().kind));
    EXPECT_EQ(controller.panels().size(), 3u) << "the new one covers every screen";
    controller.cancelSilently();
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<AreaSelectionOutcome::Cancelled>(ended.back().kind));
    controller.cancelSilently();
    EXPECT_EQ(ended.size(), 2u) << "nothing left to end";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(AreaSelectionControllerTest, RecordOptionsWriteSettingsThatOutliveTheSelection) {
    if (!continuesWithThreeScreens())
        return;
    QCursor::setPos(1500, 100);
    begin(AreaSelectionMode::recordArea, std::nullopt);
    RecordOptionsBar* options = viewOn("B")->recordOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(viewOn("A")->recordOptions(), nullptr);
    ASSERT_TRUE(preferences.recordSystemAudio());
    options->audioChip()->click();
    QTest::keyClick(controller.panels()[1], Qt::Key_Escape);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<AreaSelectionOutcome::Cancelled>(outcomes.front().kind));
    EXPECT_FALSE(preferences.recordSystemAudio());
    EXPECT_EQ(preferences.defaults().object(QStringLiteral("vantorell.recordSystemAudio")), QVariant(false));

    // "Record Full Screen" records the bar's own screen, whatever the pointer does.
    outcomes.clear();
    begin(AreaSelectionMode::recordArea, std::nullopt);
    QCursor::setPos(100, 100);
    viewOn("B")->recordOptions()->fullScreenButton()->click();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(std::get<AreaSelectionOutcome::FullScreen>(outcomes.front().kind).screen, screenNamed("B"));
    EXPECT_FALSE(panelsVisibleAtCompletion);
}

TEST_F(AreaSelectionControllerTest, TheCancelButtonCancels) {
    if (!continuesWithThreeScreens())
        return;
    QCursor::setPos(3000, 100);
    begin(AreaSelectionMode::captureArea, snapshotsOf({"A", "C"}));
    viewOn("C")->instructionBar()->cancelButton()->click();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<AreaSelectionOutcome::Cancelled>(outcomes.front().kind));
}

// A selection over the live screens of a desktop without a compositing manager, whose pictures
// the display server stand-in paints.
class LiveAreaSelectionControllerTest : public AreaSelectionControllerTest {
protected:
    void SetUp() override {
        server.grabsApart = true;
    }
    void TearDown() override {
        if (server.apartGate)
            server.apartGate->release(100);
        QThreadPool::globalInstance()->waitForDone();
        live.cancelSilently();
        AreaSelectionControllerTest::TearDown();
    }

    // `pixel` under the dim of `dim`, as the screen shows it.
    static QColor dimmed(QRgb pixel, double dim) {
        QImage one(1, 1, QImage::Format_RGB32);
        one.setPixel(0, 0, pixel);
        QPainter(&one).fillRect(one.rect(), VantTheme::shade(dim));
        return one.pixelColor(0, 0);
    }

    AreaSelectionOverlayView* liveViewOn(const char* name) {
        return live.viewOn(screenNamed(QString::fromLatin1(name)));
    }

    testing::TestDisplayServer server;
    platform::FixedCompositorWatch noCompositor{false};
    AreaSelectionController live{preferences, WindowSystem{nullptr, &noCompositor}, &server};
};

TEST_F(LiveAreaSelectionControllerTest, TheScreensAreGrabbedOffTheGuiThreadAndShownDimmedOnceIn) {
    if (!continuesWithThreeScreens())
        return;
    QCursor::setPos(100, 100);
    std::vector<AreaSelectionOutcome> ended;
    awaitSelection(live, AreaSelectionMode::recordArea, std::nullopt, ended);
    // The grabs run on the pool, which a loaded machine under the sanitizers may take minutes to
    // come to: the bound only keeps a broken selection from hanging the test.
    ASSERT_TRUE(testing::waitUntil([&] { return live.panels().size() == 3u; }, std::chrono::minutes(3)));
    {
        const std::lock_guard lock(server.apartMutex);
        EXPECT_EQ(server.apartGrabs, (std::vector<QRect>{QRect(0, 0, 1280, 800), QRect(1280, 0, 2880, 1800),
                                                         QRect(2720, 0, 1500, 1050)}))
            << "each screen at its own pixels";
        for (const QThread* thread : server.apartThreads)
            EXPECT_NE(thread, QThread::currentThread());
    }
    EXPECT_TRUE(server.regionGrabs.empty());
    AreaSelectionOverlayView* view = liveViewOn("B");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->hasBackdrop());
    EXPECT_FALSE(view->hasSnapshot()) << "a picture behind the live screen, not a snapshot";
    // B's point (10, 20) is its pixel (20, 40), the desktop's (1300, 40).
    const QImage shown = view->grab().toImage();
    EXPECT_TRUE(testing::colourNear(shown, {10, 20},
                                    dimmed(testing::TestDisplayServer::desktopPixel({1300, 40}), 0.26)));

    testing::drag(view, {40, 30}, {240, 130});
    ASSERT_EQ(ended.size(), 1u);
    const auto* area = std::get_if<AreaSelectionOutcome::Area>(&ended.front().kind);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->screen, screenNamed(QStringLiteral("B")));
    EXPECT_FALSE(area->snapshot.has_value());
    EXPECT_EQ(area->localRect, QRectF(40, 30, 200, 100));
}

TEST_F(LiveAreaSelectionControllerTest, ASelectionReplacedWhileItsScreensAreGrabbedNeverOpens) {
    if (!continuesWithThreeScreens())
        return;
    QCursor::setPos(100, 100);
    server.apartGate = std::make_shared<QSemaphore>();
    std::vector<AreaSelectionOutcome> ended;
    awaitSelection(live, AreaSelectionMode::recordArea, std::nullopt, ended);
    EXPECT_TRUE(live.panels().empty()) << "nothing opens before the pictures are in";
    EXPECT_TRUE(ended.empty());

    std::vector<AreaSelectionOutcome> replacing;
    awaitSelection(live, AreaSelectionMode::captureArea, snapshotsOf({"A", "B", "C"}), replacing);
    ASSERT_EQ(live.panels().size(), 3u) << "over snapshots the selection opens at once";
    server.apartGate->release(3);
    ASSERT_TRUE(testing::waitUntil([&] { return !ended.empty(); }, std::chrono::minutes(3)));
    EXPECT_TRUE(std::holds_alternative<AreaSelectionOutcome::Cancelled>(ended.front().kind));
    EXPECT_TRUE(replacing.empty()) << "the replacing selection was ended by the late one";
    ASSERT_EQ(live.panels().size(), 3u);
    EXPECT_TRUE(liveViewOn("A") && liveViewOn("A")->hasSnapshot());

    testing::drag(liveViewOn("C"), {10, 10}, {110, 60});
    ASSERT_EQ(replacing.size(), 1u);
    EXPECT_TRUE(isDragOver(replacing.front(), "C", 3, QRectF(10, 10, 100, 50)));
}

} // namespace
} // namespace vantorell
