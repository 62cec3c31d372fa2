// Presses that land on or around the instruction pill of the selection overlays, made with real
// pointer events on a private X server: a press anywhere but on the pill's own buttons starts the
// gesture, and its moves and release reach the overlay even when the pill hides meanwhile (it
// does as soon as an area drag starts). The pill's buttons keep working. Qt's platform is fixed at
// start-up, so each test runs on in a child copy of the test program.
#include "UI/UiTestSupport.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionOverlayView.h"
#include "Vantorell/UI/AreaSelection/RecordOptionsBar.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"
#include "Vantorell/UI/OverlaySession/SelectionOverlayBar.h"
#include "Vantorell/UI/WindowPicker/WindowPickerController.h"
#include "Vantorell/UI/WindowPicker/WindowPickerOverlayView.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include "ChildTestRun.h"
#include "EventLoopWait.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vantorell {
namespace {

// Moves, presses, drags in two steps with pauses (so that the overlay sees the drag start and
// changes before the rest arrives) and releases, all with real pointer events.
void realDrag(const QPoint& from, const QPoint& to) {
    const QPoint middle = (from + to) / 2;
    QProcess::execute(QStringLiteral("xdotool"), {"mousemove",
                                                  QString::number(from.x()),
                                                  QString::number(from.y()),
                                                  "sleep",
                                                  "0.15",
                                                  "mousedown",
                                                  "1",
                                                  "sleep",
                                                  "0.15",
                                                  "mousemove",
                                                  QString::number(middle.x()),
                                                  QString::number(middle.y()),
                                                  "sleep",
                                                  "0.15",
                                                  "mousemove",
                                                  QString::number(to.x()),
                                                  QString::number(to.y()),
                                                  "sleep",
                                                  "0.15",
                                                  "mouseup",
                                                  "1"});
}

void realClick(const QPoint& at) {
    QProcess::execute(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x()),
                                                  QString::number(at.y()), "sleep", "0.15", "click", "1"});
}

// A point of `widget` in global coordinates.
QPoint onScreen(const QWidget* widget, const QPointF& local) {
    return widget->mapToGlobal(local.toPoint());
}

class OverlayPressX11Test : public ::testing::Test {
protected:
    AppPreferences preferences{std::make_shared<InMemorySettingsStore>()};
};

class AreaOverlayPressX11Test : public OverlayPressX11Test {
protected:
    void TearDown() override {
        controller.cancelSilently();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Starts a selection with the pointer on the primary screen, so its pill shows there.
    AreaSelectionOverlayView* begin(AreaSelectionMode mode) {
        outcomes.clear();
        QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "640", "600"});
        controller.beginSelection(
            mode, std::nullopt, [this](const AreaSelectionOutcome& outcome) { outcomes.push_back(outcome); });
        if (controller.panels().size() != 1u || !QTest::qWaitForWindowExposed(controller.panels().front()))
            return nullptr;
        AreaSelectionOverlayView* view = controller.viewOn(QGuiApplication::primaryScreen());
        if (!view || !view->instructionBar())
            return nullptr;
        return view;
    }

    const AreaSelectionOutcome::Area* onlyArea() const {
        return outcomes.size() == 1u ? std::get_if<AreaSelectionOutcome::Area>(&outcomes.front().kind)
                                     : nullptr;
    }

    AreaSelectionController controller{preferences, testing::loadedWindowSystem()};
    std::vector<AreaSelectionOutcome> outcomes;
};

// Where a drag may start around the pill, given the bar widget (which reaches past the painted
// capsule by its shadow margin) and the capsule in the bar's coordinates.
struct StartPoint {
    const char* where;
    std::function<QPointF(const SelectionOverlayBar*)> at;
};

const StartPoint startPoints[] = {
    {"on the pill's lower margin",
     [](const SelectionOverlayBar* bar) {
         return QPointF(bar->capsuleRect().center().x(), bar->capsuleRect().bottom() + 6);
     }},
    {"on the pill's left margin",
     [](const SelectionOverlayBar* bar) {
         return QPointF(bar->capsuleRect().left() - 8, bar->capsuleRect().center().y());
     }},
    {"just below the bar",
     [](const SelectionOverlayBar* bar) { return QPointF(bar->width() / 2.0, bar->height() + 3.0); }},
    {"beside the bar",
     [](const SelectionOverlayBar* bar) { return QPointF(-12.0, bar->capsuleRect().center().y()); }},
    {"on the instruction text",
     [](const SelectionOverlayBar* bar) {
         const QLabel* text = bar->textLabel();
         return QPointF(text->geometry().center());
     }},
};

TEST_F(AreaOverlayPressX11Test, ADragStartingOnOrAroundThePillSelectsWhatWasDragged) {
    if (!testing::continuesOnXvfb())
        return;
    for (const AreaSelectionMode mode : {AreaSelectionMode::captureArea, AreaSelectionMode::recordArea}) {
        for (const StartPoint& start : startPoints) {
            SCOPED_TRACE(std::string(start.where) +
                         (mode == AreaSelectionMode::recordArea ? " (record)" : ""));
            AreaSelectionOverlayView* view = begin(mode);
            ASSERT_NE(view, nullptr);
            const SelectionOverlayBar* bar = view->instructionBar();
            const QPoint from = onScreen(bar, start.at(bar));
            const QPoint to = from + QPoint(300, 200);
            realDrag(from, to);
            ASSERT_TRUE(testing::waitUntil([&] { return !outcomes.empty(); }));
            const AreaSelectionOutcome::Area* area = onlyArea();
            ASSERT_NE(area, nullptr);
            EXPECT_EQ(area->localRect, QRectF(QPointF(from), QSizeF(300, 200)));
            EXPECT_FALSE(controller.isSelecting());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST_F(AreaOverlayPressX11Test, ADragStartingBetweenTheRecordOptionsSelectsAndTheOptionsStillWork) {
    if (!testing::continuesOnXvfb())
        return;
    AreaSelectionOverlayView* view = begin(AreaSelectionMode::recordArea);
    ASSERT_NE(view, nullptr);
    RecordOptionsBar* options = view->recordOptions();
    ASSERT_NE(options, nullptr);

    // A chip answers its click and the selection goes on.
    const bool clicksBefore = preferences.recordClickHighlights();
    realClick(onScreen(options->clicksChip(), QRectF(options->clicksChip()->rect()).center()));
    ASSERT_TRUE(testing::waitUntil([&] { return preferences.recordClickHighlights() != clicksBefore; }));
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(controller.isSelecting());

    // The gap between two chips belongs to the overlay.
    const QRect clicks = options->clicksChip()->geometry();
    const QRect keys = options->keysChip()->geometry();
    const QPoint from =
        options->mapToGlobal(QPoint((clicks.right() + keys.left()) / 2 + 1, clicks.center().y()));
    realDrag(from, from + QPoint(250, 180));
    ASSERT_TRUE(testing::waitUntil([&] { return !outcomes.empty(); }));
    const AreaSelectionOutcome::Area* area = onlyArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->localRect, QRectF(QPointF(from), QSizeF(250, 180)));
}

TEST_F(AreaOverlayPressX11Test, ThePillsButtonsStillAnswer) {
    if (!testing::continuesOnXvfb())
        return;
    for (const AreaSelectionMode mode : {AreaSelectionMode::captureArea, AreaSelectionMode::recordArea}) {
        SCOPED_TRACE(int(mode));
        AreaSelectionOverlayView* view = begin(mode);
        ASSERT_NE(view, nullptr);
        DaylightButton* cancel = view->instructionBar()->cancelButton();
        realClick(onScreen(cancel, cancel->bodyRect().center()));
        ASSERT_TRUE(testing::waitUntil([&] { return !outcomes.empty(); }));
        EXPECT_TRUE(std::holds_alternative<AreaSelectionOutcome::Cancelled>(outcomes.front().kind));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AreaSelectionOverlayView* view = begin(AreaSelectionMode::recordArea);
    ASSERT_NE(view, nullptr);
    DaylightButton* fullScreen = view->recordOptions()->fullScreenButton();
    realClick(onScreen(fullScreen, fullScreen->bodyRect().center()));
    ASSERT_TRUE(testing::waitUntil([&] { return !outcomes.empty(); }));
    EXPECT_TRUE(std::holds_alternative<AreaSelectionOutcome::FullScreen>(outcomes.front().kind));
}

class WindowPickerPressX11Test : public OverlayPressX11Test {
protected:
    void TearDown() override {
        controller.cancelSilently();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    WindowPickerOverlayView* begin(const std::vector<PickableWindow>& windows) {
        picks.clear();
        QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "640", "600"});
        controller.beginPicking(windows, [this](const std::optional<PickableWindow>& picked) {
            picks.push_back(picked ? std::optional<std::uint32_t>(picked->id) : std::nullopt);
        });
        if (controller.panels().size() != 1u || !QTest::qWaitForWindowExposed(controller.panels().front()))
            return nullptr;
        WindowPickerOverlayView* view = controller.viewOn(QGuiApplication::primaryScreen());
        return view && view->instructionBar() ? view : nullptr;
    }

    WindowPickerController controller{testing::loadedWindowSystem()};
    std::vector<std::optional<std::uint32_t>> picks;
};

TEST_F(WindowPickerPressX11Test, AClickOnOrAroundThePillPicksTheWindowUnderIt) {
    if (!testing::continuesOnXvfb())
        return;
    // A browser-like window reaching to the top of the screen, under the pill.
    PickableWindow page;
    page.id = 7;
    page.appName = QStringLiteral("Browser");
    page.frame = QRectF(0, 0, 1280, 700);
    for (const StartPoint& start : startPoints) {
        SCOPED_TRACE(start.where);
        WindowPickerOverlayView* view = begin({page});
        ASSERT_NE(view, nullptr);
        const SelectionOverlayBar* bar = view->instructionBar();
        realClick(onScreen(bar, start.at(bar)));
        ASSERT_TRUE(testing::waitUntil([&] { return !picks.empty(); }));
        ASSERT_EQ(picks.size(), 1u);
        EXPECT_EQ(picks.front(), std::optional<std::uint32_t>(7));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A press on the pill that ends after a move away still picks, where the pointer ends.
    WindowPickerOverlayView* view = begin({page});
    ASSERT_NE(view, nullptr);
    const SelectionOverlayBar* bar = view->instructionBar();
    realDrag(onScreen(bar, startPoints[0].at(bar)), QPoint(400, 500));
    ASSERT_TRUE(testing::waitUntil([&] { return !picks.empty(); }));
    EXPECT_EQ(picks.front(), std::optional<std::uint32_t>(7));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The pill's Cancel picks nothing.
    view = begin({page});
    ASSERT_NE(view, nullptr);
    DaylightButton* cancel = view->instructionBar()->cancelButton();
    realClick(onScreen(cancel, cancel->bodyRect().center()));
    ASSERT_TRUE(testing::waitUntil([&] { return !picks.empty(); }));
    EXPECT_EQ(picks.front(), std::nullopt);
}

} // namespace
} // namespace vantorell
