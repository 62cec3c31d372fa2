#include "Vantorell/Services/Output/PresentedCapture.h"
#include "Vantorell/UI/Pinned/PinnedScreenshotManager.h"

#include "UI/SelectionOverlayTestSupport.h"
#include "Vantorell/UI/Pinned/PinPillButton.h"
#include "Vantorell/UI/Pinned/PinnedPanelGeometry.h"
#include "Vantorell/UI/Pinned/PinnedScreenshotPanel.h"
#include "Vantorell/UI/Pinned/PinnedScreenshotView.h"

#include "Platform/CompositorWatch.h"
#include "Platform/WindowHints.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QToolTip>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

class PinnedScreenshotManagerTest : public ::testing::Test {
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QImage image(QSize size = QSize(400, 300)) {
        QImage made(size, QImage::Format_RGB32);
        made.fill(Qt::darkCyan);
        return made;
    }

    PinnedScreenshotPanel* pinOne(const QImage& pinned) {
        const auto before = manager.panels();
        manager.pin(std::make_shared<const PresentedCapture>(pinned),
                    {[this](const PresentedCapture& got) { annotated.push_back(got.image()); },
                     [this](const PresentedCapture& got) { copied.push_back(got.image()); }});
        for (PinnedScreenshotPanel* panel : manager.panels())
            if (std::find(before.begin(), before.end(), panel) == before.end())
                return panel;
        return nullptr;
    }

    static PinPillButton* button(PinnedScreenshotPanel* panel, int index) {
        return panel->view()->pillButtons()[std::size_t(index)];
    }

    QScreen* screen = QGuiApplication::primaryScreen();
    platform::FixedCompositorWatch compositor{true};
    platform::NullWindowHints hints;
    PinnedScreenshotManager manager{[this] { return screen; }, WindowSystem{&hints, &compositor}};
    std::vector<QImage> annotated;
    std::vector<QImage> copied;
};

TEST_F(PinnedScreenshotManagerTest, APinOpensAFloatingPanelOfTheImagesSizeWithoutFocus) {
    PinnedScreenshotPanel* panel = pinOne(image());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), pinnedPanelGeometry(QSize(400, 300), screen->availableGeometry(),
                                                     screen->devicePixelRatio(), 0));
    EXPECT_EQ(panel->aspectRatio(), panel->size());
    EXPECT_EQ(panel->minimumSize(), QSize(140, 90));
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(panel->isActiveWindow());
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1.0);
}

TEST_F(PinnedScreenshotManagerTest, ThePillShowsWhileHoveredInItsOrder) {
    PinnedScreenshotPanel* panel = pinOne(image());
    PinnedScreenshotView* view = panel->view();
    EXPECT_FALSE(view->pill()->isVisible());

    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), panel->mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(view, &enter);
    EXPECT_TRUE(view->isHovered());
    EXPECT_TRUE(view->pill()->isVisible());
    QStringList symbols, tips;
    for (const PinPillButton* b : view->pillButtons()) {
        symbols << b->symbolName();
        tips << b->toolTip();
    }
    EXPECT_EQ(symbols, (QStringList{"doc.on.doc", "pencil", "eye.slash", "xmark"}));
    EXPECT_EQ(tips, (QStringList{"Copy", "Annotate", "Toggle Opacity", "Unpin"}));
    // Top-right, 8 in from both edges of the view.
    const QRect pill = view->pill()->geometry();
    EXPECT_EQ(pill.right(), view->width() - 1);
    EXPECT_EQ(pill.top(), 0);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view, &leave);
    EXPECT_FALSE(view->isHovered());
    EXPECT_FALSE(view->pill()->isVisible());
}

TEST_F(PinnedScreenshotManagerTest, CopyAndAnnotateHandOverThePinnedImageAndKeepThePinOpen) {
    const QImage pinned = image();
    PinnedScreenshotPanel* panel = pinOne(pinned);
    button(panel, 0)->click();
    button(panel, 1)->click();
    button(panel, 0)->click();
    ASSERT_EQ(copied.size(), 2u);
    ASSERT_EQ(annotated.size(), 1u);
    EXPECT_EQ(copied[0].cacheKey(), pinned.cacheKey()) << "the same image, not a copy";
    EXPECT_EQ(annotated[0].cacheKey(), pinned.cacheKey());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(manager.openCount(), 1);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(PinnedScreenshotManagerTest, ToggleOpacityDimsAndRestores) {
    PinnedScreenshotPanel* panel = pinOne(image());
    PinPillButton* toggle = button(panel, 2);
    toggle->click();
    // Qt keeps the opacity in 8 bits.
    EXPECT_NEAR(panel->windowOpacity(), 0.65, 1.0 / 255);
    EXPECT_EQ(toggle->symbolName(), QStringLiteral("eye"));
    EXPECT_TRUE(panel->view()->isDimmed());
    toggle->click();
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1.0);
    EXPECT_EQ(toggle->symbolName(), QStringLiteral("eye.slash"));
    EXPECT_FALSE(panel->view()->isDimmed());
}

TEST_F(PinnedScreenshotManagerTest, WithoutACompositorTheOpacityToggleSaysItNeedsOne) {
    platform::FixedCompositorWatch& watch = compositor;
    watch.setCompositing(false);
    PinnedScreenshotPanel* panel = pinOne(image());
    PinPillButton* toggle = button(panel, 2);
    toggle->click();
    EXPECT_FALSE(panel->view()->isDimmed());
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1.0);
    EXPECT_EQ(toggle->symbolName(), QStringLiteral("eye.slash"));
    EXPECT_EQ(QToolTip::text(), PinnedScreenshotView::opacityNeedsCompositorText());

    // A manager started: the toggle dims; stopped again: it still undims.
    watch.setCompositing(true);
    toggle->click();
    EXPECT_TRUE(panel->view()->isDimmed());
    watch.setCompositing(false);
    toggle->click();
    EXPECT_FALSE(panel->view()->isDimmed());
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1.0);
}

TEST_F(PinnedScreenshotManagerTest, UnpinReleasesThePanelAndTheCascadeFollowsTheOpenCount) {
    const QRect available = screen->availableGeometry();
    const double scale = screen->devicePixelRatio();
    std::vector<QPointer<PinnedScreenshotPanel>> panels;
    for (int i = 0; i < 7; ++i)
        panels.emplace_back(pinOne(image()));
    EXPECT_EQ(manager.openCount(), 7);
    EXPECT_EQ(panels[6]->geometry(), panels[0]->geometry()) << "the seventh starts over";
    EXPECT_EQ(panels[5]->geometry().topLeft(), panels[0]->geometry().topLeft() + QPoint(120, 120));

    button(panels[3], 3)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panels[3].isNull()) << "released";
    EXPECT_EQ(manager.openCount(), 6);
    // Six open: the next lands at the centre, on the first.
    PinnedScreenshotPanel* next = pinOne(image());
    EXPECT_EQ(next->geometry(), pinnedPanelGeometry(QSize(400, 300), available, scale, 6));
    EXPECT_EQ(next->geometry(), panels[0]->geometry());
    EXPECT_TRUE(annotated.empty());
    EXPECT_TRUE(copied.empty());
}

// Without a window manager to do it, the panel resizes itself from its edges, keeping its ratio.
TEST_F(PinnedScreenshotManagerTest, DraggingAnEdgeResizesAtTheRatioAndDraggingInsideMoves) {
    PinnedScreenshotPanel* panel = pinOne(image());
    const QRect start = panel->geometry();
    EXPECT_EQ(panel->edgesAt(QPoint(start.width() - 2, start.height() / 2)), Qt::RightEdge);
    EXPECT_EQ(panel->edgesAt(QPoint(1, 1)), Qt::LeftEdge | Qt::TopEdge);
    EXPECT_EQ(panel->edgesAt(QPoint(start.width() / 2, start.height() / 2)), Qt::Edges());

    testing::drag(panel, QPointF(start.width() - 2, start.height() / 2.0),
                  QPointF(start.width() - 2 - 100, start.height() / 2.0));
    EXPECT_EQ(panel->geometry(), QRect(start.topLeft(), QSize(300, 225)));

    const QRect resized = panel->geometry();
    testing::drag(panel, QPointF(100, 100), QPointF(140, 70));
    EXPECT_EQ(panel->geometry(), resized.translated(40, -30));
}

} // namespace
} // namespace vantorell
