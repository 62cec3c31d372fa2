#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"

#include "ManualScheduler.h"
#include "UI/UiTestSupport.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/QuickOverlay/DraggableThumbnailView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantorell {
namespace {

void flushDeletions() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class QuickOverlayControllerTest : public ::testing::Test {
protected:
    QuickOverlayControllerTest() {
        QuickOverlayDragFile::Folder folder;
        folder.path = root.path() + QStringLiteral("/Vantorell-Drag");
        dragFolder = folder.path;
        controller = std::make_unique<QuickOverlayController>(
            scheduler, [] { return QGuiApplication::primaryScreen(); }, folder);
    }
    ~QuickOverlayControllerTest() override {
        controller.reset();
        flushDeletions();
    }

    // Actions that note each call and whether the card was still shown when it came.
    QuickOverlayActions recordingActions() {
        QuickOverlayActions actions;
        const auto note = [this](const char* name) {
            return [this, name] { calls.push_back({name, controller && controller->panel() != nullptr}); };
        };
        actions.onCopy = note("copy");
        actions.onAnnotate = note("annotate");
        actions.onPin = note("pin");
        actions.onAskAI = note("askAI");
        actions.onSave = [this] {
            calls.push_back({"save", controller && controller->panel() != nullptr});
            return true;
        };
        actions.onRevealFile = [this](const QUrl& url) {
            revealed = url;
            calls.push_back({"reveal", controller && controller->panel() != nullptr});
        };
        actions.onDismiss = note("dismiss");
        return actions;
    }

    struct Call {
        std::string name;
        bool cardShown;
        bool operator==(const Call&) const = default;
    };

    QTemporaryDir root;
    QString dragFolder;
    testing::ManualScheduler scheduler;
    std::unique_ptr<QuickOverlayController> controller;
    std::vector<Call> calls;
    QUrl revealed;
};

TEST_F(QuickOverlayControllerTest, ShowsTheCardInTheBottomLeftCornerFadingInWithItsDragFile) {
    controller->show(QuickOverlayScreenshot{testing::solidCapture(320, 180)}, true, 10, recordingActions());
    FloatingPanel* panel = controller->panel();
    ASSERT_NE(panel, nullptr);
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(panel->geometry(),
              QRect(visible.x() + 20, visible.y() + visible.height() - 20 - 256, 356, 256));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowOpacity(), 0.0);
    const auto* fade = panel->findChild<QPropertyAnimation*>();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->propertyName(), "windowOpacity");
    EXPECT_EQ(fade->duration(), 180);
    EXPECT_EQ(fade->endValue().toDouble(), 1.0);

    QuickOverlayCardView* card = controller->card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->size(), QSize(356, 256));
    ASSERT_TRUE(card->dragFileURL().has_value());
    EXPECT_TRUE(card->dragFileURL()->toLocalFile().startsWith(dragFolder + QStringLiteral("/Vantorell-")));
    EXPECT_EQ(card->thumbnail()->dragFileURL(), card->dragFileURL());
    EXPECT_TRUE(QFileInfo::exists(card->dragFileURL()->toLocalFile()));
}

TEST_F(QuickOverlayControllerTest, NeverWaitsLessThanThreeSeconds) {
    const struct {
        double requested;
        double delay;
    } cases[] = {{0, 3}, {2.5, 3}, {-1, 3}, {std::nan(""), 3}, {10, 10}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.requested);
        controller->show(QuickOverlayScreenshot{testing::solidCapture(320, 180)}, true, testCase.requested,
                         recordingActions());
        EXPECT_EQ(controller->timerModel().totalDuration(), testCase.delay);
    }
}

TEST_F(QuickOverlayControllerTest, ASecondCardReplacesTheFirstAndStartsAfresh) {
    controller->show(QuickOverlayScreenshot{testing::solidCapture(320, 180)}, true, 3, recordingActions());
    const QPointer<FloatingPanel> first = controller->panel();
    scheduler.advance(Millis(1000));
    controller->timerModel().setHovered(true);
    controller->timerModel().setDragging(true);

    controller->show(QuickOverlayScreenshot{testing::solidCapture(320, 180)}, true, 3, recordingActions());
    EXPECT_NE(controller->panel(), first);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isVisible()) << "the old card goes at once";
    flushDeletions();
    EXPECT_FALSE(first);
    EXPECT_EQ(controller->timerModel().progress(), 1.0);
    EXPECT_FALSE(controller->timerModel().isHovered());
    EXPECT_FALSE(controller->timerModel().isDragging());

    // Only the new card's countdown runs: the first card's expiry is gone.
    scheduler.advance(QuickOverlayTimerModel::tickInterval * 61);
    EXPECT_EQ(calls, (std::vector<Call>{{"dismiss", false}}));
}

TEST_F(QuickOverlayControllerTest, ExpiryClosesTheCardThenCallsDismiss) {
    controller->show(QuickOverlayScreenshot{testing::solidCapture(320, 180)}, true, 3, recordingActions());
    scheduler.advance(QuickOverlayTimerModel::tickInterval * 60);
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(controller->panel(), nullptr);
    scheduler.advance(QuickOverlayTimerModel::tickInterval);
    EXPECT_EQ(calls, (std::vector<Call>{{"dismiss", false}}));
    EXPECT_EQ(controller->panel(), nullptr);
}

TEST_F(QuickOverlayControllerTest, WithoutAutoDismissTheCardStays) {
    controller->show(QuickOverlayScreenshot{testing::solidCapture(320, 180)}, false, 3, recordingActions());
    EXPECT_FALSE(controller->timerModel().isCounting());
    scheduler.advance(Millis(60000));
    EXPECT_EQ(controller->timerModel().progress(), 1.0);
    EXPECT_NE(controller->panel(), nullptr);
    EXPECT_TRUE(calls.empty());
}

TEST_F(QuickOverlayControllerTest, SomeActionsCloseTheCardBeforeTheCallerRuns) {
    const struct {
        const char* name;
        std::function<void(const QuickOverlayActions&)> invoke;
        bool closes;
    } cases[] = {
        {"copy", [](const QuickOverlayActions& a) { a.onCopy(); }, false},
        {"save", [](const QuickOverlayActions& a) { a.onSave(); }, false},
        {"reveal",
         [](const QuickOverlayActions& a) { a.onRevealFile(QUrl(QStringLiteral("file:///x.mp4"))); }, false},
        {"annotate", [](const QuickOverlayActions& a) { a.onAnnotate(); }, true},
        {"pin", [](const QuickOverlayActions& a) { a.onPin(); }, true},
        {"askAI", [](const QuickOverlayActions& a) { a.onAskAI(); }, true},
        {"dismiss", [](const QuickOverlayActions& a) { a.onDismiss(); }, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        calls.clear();
        controller->show(QuickOverlayScreenshot{testing::solidCapture(320, 180)}, true, 10,
                         recordingActions());
        const QuickOverlayActions cardActions = controller->card()->actions();
        testCase.invoke(cardActions);
        EXPECT_EQ(calls, (std::vector<Call>{{testCase.name, !testCase.closes}}));
        EXPECT_EQ(controller->panel() == nullptr, testCase.closes);
        EXPECT_EQ(controller->timerModel().isCounting(), !testCase.closes);
    }
}

TEST_F(QuickOverlayControllerTest, SaveReportsTheCallersResult) {
    QuickOverlayActions actions = recordingActions();
    actions.onSave = [] { return false; };
    controller->show(QuickOverlayScreenshot{testing::solidCapture(320, 180)}, true, 10, actions);
    EXPECT_FALSE(controller->card()->actions().onSave());
}

TEST_F(QuickOverlayControllerTest, WrappedActionsStillCallTheCallerOnceTheControllerIsGone) {
    const QuickOverlayActions wrapped = QuickOverlayController::wrapActions(
        QPointer<QuickOverlayController>(controller.get()), recordingActions());
    controller.reset();
    wrapped.onCopy();
    wrapped.onAnnotate();
    wrapped.onPin();
    wrapped.onAskAI();
    EXPECT_TRUE(wrapped.onSave());
    wrapped.onRevealFile(QUrl(QStringLiteral("file:///clip.mp4")));
    wrapped.onDismiss();
    EXPECT_EQ(calls.size(), 7u);
}

TEST_F(QuickOverlayControllerTest, ARecordingCardDragsTheRecordingAndWritesNothing) {
    const QUrl clip = QUrl::fromLocalFile(root.path() + QStringLiteral("/Vantorell-Recording-1.mp4"));
    controller->show(QuickOverlayRecording{clip, RecordingOutputFormat::mp4, 12, std::nullopt}, true, 10,
                     recordingActions());
    EXPECT_EQ(controller->card()->dragFileURL(), clip);
    EXPECT_FALSE(QFileInfo::exists(dragFolder));
}

TEST_F(QuickOverlayControllerTest, ClosingDuringADragKeepsThePreviewAliveUntilTheDragEnds) {
    controller->show(QuickOverlayScreenshot{testing::solidCapture(320, 180)}, true, 10, recordingActions());
    const QPointer<FloatingPanel> panel = controller->panel();
    DraggableThumbnailView* thumbnail = controller->card()->thumbnail();
    const QPointer<DraggableThumbnailView> watched(thumbnail);
    bool aliveInDrag = false;
    thumbnail->setDragRunner([&](QDrag& drag, Qt::DropActions) {
        // A capture started while dragging closes the card from inside the drag's event loop.
        controller->hide();
        flushDeletions();
        aliveInDrag = watched && panel && !panel->isVisible();
        drag.deleteLater();
        return Qt::IgnoreAction;
    });

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), thumbnail->mapToGlobal(QPointF(50, 50)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(thumbnail, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 80), thumbnail->mapToGlobal(QPointF(80, 80)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(thumbnail, &move);

    EXPECT_TRUE(aliveInDrag);
    EXPECT_EQ(controller->panel(), nullptr);
    EXPECT_FALSE(controller->timerModel().isDragging());
    flushDeletions();
    EXPECT_FALSE(panel) << "removed once the drag is over";
}

} // namespace
} // namespace vantorell
