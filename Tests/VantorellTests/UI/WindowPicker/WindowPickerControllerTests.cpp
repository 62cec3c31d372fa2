// The window picker over two screens of different scales, run on in a child copy of the test
// program set up with those screens.
#include "Vantorell/UI/WindowPicker/WindowPickerController.h"

#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"
#include "Vantorell/UI/OverlaySession/SelectionOverlayBar.h"
#include "Vantorell/UI/WindowPicker/WindowPickerOverlayView.h"
#include "VantorellCore/Support/CombiningMarks.h"

#include "ChildTestRun.h"
#include "TestImages.h"
#include "UI/SelectionOverlayTestSupport.h"

#include <QCoro/QCoroTask>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace vantorell {
namespace {

using testing::offscreenScreen;

// What the panels show: a panel taken down may serve the next picker, its content goes.
std::vector<QPointer<QWidget>> shownContents(const std::vector<QPointer<KeyHandlingOverlayPanel>>& panels) {
    std::vector<QPointer<QWidget>> contents;
    for (const auto& panel : panels)
        if (panel)
            contents.emplace_back(panel->content());
    return contents;
}

bool continuesWithTwoScreens() {
    return testing::continuesWithScreens({offscreenScreen(QStringLiteral("A"), 0, 0, 1280, 800, 1.0),
                                          offscreenScreen(QStringLiteral("B"), 1280, 0, 1440, 900, 2.0)});
}

using testing::screenNamed;

PickableWindow window(std::uint32_t id, const QString& appName, const QString& title, const QRectF& frame) {
    PickableWindow window;
    window.id = id;
    window.appName = appName;
    window.title = title;
    window.frame = frame;
    return window;
}

const PickableWindow editor = window(1, "Editor", "notes.txt", {100, 100, 400, 300});
const PickableWindow terminal = window(2, "Terminal", "bash", {300, 200, 400, 300});
const PickableWindow straddling = window(3, "Viewer", "", {1200, 400, 200, 200});
const PickableWindow corner = window(4, "Clock", "", {2670, 870, 50, 30});

// Awaits one pick and keeps what it ended with.
QCoro::Task<> awaitPick(WindowPickerController& controller, std::vector<PickableWindow> windows,
                        std::vector<std::optional<PickableWindow>>& ended) {
    ended.push_back(co_await controller.pick(std::move(windows)));
}

class WindowPickerControllerTest : public ::testing::Test {
protected:
    void TearDown() override {
        controller.cancelSilently();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void begin(std::vector<PickableWindow> windows = {editor, terminal, straddling, corner}) {
        controller.beginPicking(std::move(windows), [this](const std::optional<PickableWindow>& picked) {
            results.push_back(picked);
            for (const auto& panel : shownPanels)
                panelsVisibleAtCompletion = panelsVisibleAtCompletion || (panel && panel->isVisible());
        });
        shownPanels = controller.panels();
    }

    WindowPickerOverlayView* viewOn(const QString& name) { return controller.viewOn(screenNamed(name)); }

    // A pointer move over `global`, delivered to the panel under it.
    void moveTo(const QPoint& global) {
        QCursor::setPos(global);
        WindowPickerOverlayView* view = viewOn(QGuiApplication::screenAt(global)->name());
        testing::sendMouse(view, QEvent::MouseMove, view->mapFromGlobal(QPointF(global)), Qt::NoButton,
                           Qt::NoButton);
    }

    void clickAt(const QPoint& global) {
        moveTo(global);
        WindowPickerOverlayView* view = viewOn(QGuiApplication::screenAt(global)->name());
        testing::click(view, view->mapFromGlobal(QPointF(global)));
    }

    WindowPickerController controller;
    std::vector<std::optional<PickableWindow>> results;
    std::vector<QPointer<KeyHandlingOverlayPanel>> shownPanels;
    bool panelsVisibleAtCompletion = false;
};

TEST_F(WindowPickerControllerTest, TheWindowUnderThePointerIsHighlightedAtOnceAndPickedByAClick) {
    if (!continuesWithTwoScreens())
        return;
    QCursor::setPos(150, 150);
    begin();
    ASSERT_EQ(controller.panels().size(), 2u);
    EXPECT_EQ(controller.state().hoveredWindow(), editor);
    EXPECT_TRUE(viewOn("A")->showsInstructions());
    EXPECT_FALSE(viewOn("B")->showsInstructions());
    EXPECT_EQ(viewOn("A")->localHighlightRect(), QRectF(100, 100, 400, 300));
    EXPECT_EQ(viewOn("A")->cardLines(), (QStringList{"Editor", "notes.txt", "400 \u00d7 300"}));
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);

    const QImage image = viewOn("A")->grab().toImage();
    EXPECT_TRUE(testing::colourNear(image, {1000, 700}, QColor(0, 0, 0, 36))) << "the light dim";
    EXPECT_TRUE(testing::colourNear(image, {100, 250}, VantTheme::warmGold(), 4)) << "the gold edge";

    testing::click(viewOn("A"), {150, 150});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front(), editor);
    EXPECT_FALSE(panelsVisibleAtCompletion);
    EXPECT_FALSE(controller.isPicking());
    EXPECT_FALSE(controller.state().hoveredWindow());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(WindowPickerControllerTest, ClicksPickTheFirstListedWindowUnderThePointerOrNone) {
    if (!continuesWithTwoScreens())
        return;
    const struct {
        const char* label;
        QPoint at;
        std::optional<PickableWindow> expected;
    } cases[] = {
        {"overlap: first in the list", {350, 250}, editor},
        {"only the second", {650, 450}, terminal},
        {"bare desktop", {1000, 700}, std::nullopt},
        {"right edge is outside", {500, 150}, std::nullopt},
        {"on the second screen", {1300, 500}, straddling},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        results.clear();
        QCursor::setPos(5, 5);
        begin();
        clickAt(c.at);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front(), c.expected);
    }
}

TEST_F(WindowPickerControllerTest, EscAndCancelPickNothingWhileSpaceDoesNothing) {
    if (!continuesWithTwoScreens())
        return;
    QCursor::setPos(150, 150);
    begin();
    QTest::keyClick(controller.panels()[0], Qt::Key_Space);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(controller.isPicking());
    QTest::keyClick(controller.panels()[0], Qt::Key_Escape);
    QTest::keyClick(shownPanels[0], Qt::Key_Escape);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front(), std::nullopt);
    EXPECT_FALSE(panelsVisibleAtCompletion);

    results.clear();
    begin();
    viewOn("A")->instructionBar()->cancelButton()->click();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front(), std::nullopt) << "the Cancel button picks nothing, not the window under it";
}

TEST_F(WindowPickerControllerTest, CardsFollowTheHighlightButStayInsideTheirScreen) {
    if (!continuesWithTwoScreens())
        return;
    QCursor::setPos(5, 5);
    begin();
    moveTo({1250, 450});
    ASSERT_EQ(controller.state().hoveredWindow(), straddling);
    EXPECT_EQ(viewOn("A")->localHighlightRect(), QRectF(1200, 400, 200, 200));
    EXPECT_EQ(viewOn("B")->localHighlightRect(), QRectF(-80, 400, 200, 200));
    ASSERT_TRUE(viewOn("A")->cardRect());
    ASSERT_TRUE(viewOn("B")->cardRect());
    EXPECT_EQ(viewOn("A")->cardRect()->center(), QPointF(1160, 500));
    EXPECT_EQ(viewOn("B")->cardRect()->center(), QPointF(120, 500));
    EXPECT_EQ(viewOn("A")->cardLines(), (QStringList{"Viewer", "200 \u00d7 200"})) << "no title: two lines";

    moveTo({2700, 880});
    ASSERT_EQ(controller.state().hoveredWindow(), corner);
    EXPECT_FALSE(viewOn("A")->localHighlightRect());
    EXPECT_EQ(viewOn("B")->cardRect()->center(), QPointF(1440 - 120, 900 - 80));

    moveTo({1000, 700});
    EXPECT_FALSE(controller.state().hoveredWindow());
    EXPECT_FALSE(viewOn("B")->cardRect());
}

TEST_F(WindowPickerControllerTest, NamesFloodedWithCombiningMarksAreShownWithAFewPerCharacter) {
    if (!continuesWithTwoScreens())
        return;
    const QString flood = QStringLiteral("x") + QString(20000, QChar(0x0301));
    const PickableWindow flooded = window(5, flood, QStringLiteral("t") + flood, {100, 100, 400, 300});
    QCursor::setPos(150, 150);
    begin({flooded});
    ASSERT_EQ(controller.state().hoveredWindow(), flooded);
    const QStringList lines = viewOn("A")->cardLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("x") + QString(maxShownCombiningMarks, QChar(0x0301)));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("t")));
    EXPECT_LE(lines[1].count(QChar(0x0301)), maxShownCombiningMarks);
    EXPECT_EQ(lines[2], QStringLiteral("400 \u00d7 300"));
}

TEST(WindowPickerCardTest, SizesDropTheirFractions) {
    EXPECT_EQ(WindowPickerOverlayView::sizeText(window(1, "A", "", {0.4, 0, 1280.6, 800.4})),
              QStringLiteral("1280 \u00d7 800"));
    EXPECT_EQ(WindowPickerOverlayView::cardCentre({0, 0, 20, 20}, {1280, 800}), QPointF(120, 80));
}

TEST_F(WindowPickerControllerTest, AClickWithoutAHoverLooksUnderThePointer) {
    if (!continuesWithTwoScreens())
        return;
    QCursor::setPos(1000, 700);
    begin();
    ASSERT_FALSE(controller.state().hoveredWindow());
    QCursor::setPos(650, 450);
    testing::click(viewOn("A"), {650, 450});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front(), terminal);
}

TEST_F(WindowPickerControllerTest, ANewPickerReplacesTheRunningOneSilently) {
    if (!continuesWithTwoScreens())
        return;
    QCursor::setPos(150, 150);
    int oldCompletions = 0;
    controller.beginPicking({editor}, [&](const std::optional<PickableWindow>&) { ++oldCompletions; });
    const std::vector<QPointer<QWidget>> oldViews = shownContents(controller.panels());
    begin({terminal});
    for (const auto& view : oldViews)
        EXPECT_TRUE(!view || view->isHidden()) << "the replaced picker shows nothing any more";
    EXPECT_FALSE(controller.state().hoveredWindow()) << "the new list does not hold the old window";
    QTest::keyClick(controller.panels()[0], Qt::Key_Escape);
    EXPECT_EQ(oldCompletions, 0);
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(WindowPickerControllerTest, AnAwaitedPickEndsWithTheClickedWindowOrWithNone) {
    if (!continuesWithTwoScreens())
        return;
    const struct {
        const char* label;
        std::function<void()> end;
        std::optional<PickableWindow> expected;
        bool newPickerRuns;
    } cases[] = {
        {"a click on a window", [this] { clickAt({650, 450}); }, terminal, false},
        {"a click beside every window", [this] { clickAt({1000, 700}); }, std::nullopt, false},
        {"Esc", [this] { QTest::keyClick(controller.panels()[1], Qt::Key_Escape); }, std::nullopt, false},
        {"replaced by a new picker", [this] { begin({terminal}); }, std::nullopt, true},
        {"ended silently", [this] { controller.cancelSilently(); }, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QCursor::setPos(5, 5);
        results.clear();
        std::vector<std::optional<PickableWindow>> ended;
        awaitPick(controller, {editor, terminal}, ended);
        ASSERT_TRUE(controller.isPicking());
        EXPECT_TRUE(ended.empty());
        const std::vector<QPointer<QWidget>> awaitedViews = shownContents(controller.panels());
        c.end();
        ASSERT_EQ(ended.size(), 1u) << "the pick ends at once";
        EXPECT_EQ(ended.front(), c.expected);
        for (const auto& view : awaitedViews)
            EXPECT_TRUE(!view || view->isHidden());
        EXPECT_EQ(controller.isPicking(), c.newPickerRuns);
        controller.cancelSilently();
        EXPECT_EQ(ended.size(), 1u) << "nothing left to end";
        EXPECT_TRUE(results.empty()) << "the new picker's completion never runs when ended silently";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

} // namespace
} // namespace vantorell
