#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarController.h"

#include "App/TestScreenRecorder.h"
#include "UI/TestAppCommands.h"
#include "UI/UiTestSupport.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/QuickCaptureBar/CaptureTile.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarPopovers.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarView.h"
#include "Vantorell/UI/StatusMenu/HistoryMenuRowView.h"
#include "VantorellCore/History/CaptureHistoryStore.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

TEST(QuickCaptureBarFrameTest, CentredAtTheBottomOfTheVisibleArea) {
    struct Case {
        QRect visible;
        QRect expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 800, 600), QRect(-69, 470, 938, 96)},
        {QRect(0, 25, 1920, 1055), QRect(491, 950, 938, 96)},
        // A second screen to the right, and an odd width whose centre falls on a half pixel.
        {QRect(1920, 0, 1365, 768), QRect(2134, 638, 938, 96)},
        {QRect(-1280, 100, 1280, 1024), QRect(-1109, 994, 938, 96)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visible.x());
        EXPECT_EQ(quickCaptureBarFrame(c.visible), c.expected);
    }
}

class QuickCaptureBarTest : public ::testing::Test {
protected:
    QuickCaptureBarTest() {
        // Each command notes whether a popover was still open when it came.
        commands.onCall = [this] {
            if (view())
                popoverOpenAtCall.append(view()->showsTimerPopover() || view()->showsHistoryPopover());
        };
    }

    // The application's commands, with a history that empties when asked.
    class BarCommands : public testing::TestAppCommands {
    public:
        explicit BarCommands(QuickCaptureBarTest& test) : test_(test) {}
        void clearHistory() override {
            TestAppCommands::clearHistory();
            if (test_.clearEmptiesStore)
                test_.store.clear();
        }

    private:
        QuickCaptureBarTest& test_;
    };

    void noteReveal(const QUrl& url) {
        commands.onCall();
        calls.append(QStringLiteral("reveal ") + url.toLocalFile());
    }

    QuickCaptureBarController& controller() {
        if (!controller_)
            controller_ = std::make_unique<QuickCaptureBarController>(
                store, &recorder, commands, [this](const QUrl& url) { noteReveal(url); });
        return *controller_;
    }
    QuickCaptureBarView* view() {
        return controller_ && controller_->panel() ? controller_->panel()->view() : nullptr;
    }
    QuickCaptureBarView* shownView() {
        controller().show();
        return view();
    }
    void addScreenshots(int count) {
        for (int index = 0; index < count; ++index) {
            QImage image(40, 30, QImage::Format_ARGB32);
            image.fill(Qt::gray);
            store.addScreenshot(image, QStringLiteral("Shot %1").arg(index), QDateTime::currentDateTime());
        }
    }
    HistoryPopoverContent* historyContent() {
        return static_cast<HistoryPopoverContent*>(view()->historyPopover()->content());
    }

    CaptureHistoryStore store{15};
    testing::TestScreenRecorder recorder;
    BarCommands commands{*this};
    QStringList& calls = commands.calls;
    QList<bool> popoverOpenAtCall;
    bool clearEmptiesStore = true;
    std::unique_ptr<QuickCaptureBarController> controller_;
};

TEST_F(QuickCaptureBarTest, BuiltOnceThenOnlyHiddenAndShownWhereItWasLeft) {
    QuickCaptureBarController& bar = controller();
    EXPECT_EQ(bar.panel(), nullptr) << "nothing is built before the first show";
    bar.show();
    QuickCaptureBarWindow* panel = bar.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_GE(panel->width(), QuickCaptureBarWindow::barWidth);
    EXPECT_EQ(panel->geometry(),
              quickCaptureBarFrame(QGuiApplication::primaryScreen()->availableGeometry(), panel->width()));
    EXPECT_FALSE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    bar.show();
    EXPECT_EQ(bar.panel(), panel);
    panel->move(40, 50);
    bar.hidePanel();
    EXPECT_FALSE(bar.isVisible());
    bar.show();
    EXPECT_EQ(bar.panel(), panel);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(panel->pos(), QPoint(40, 50));
}

TEST_F(QuickCaptureBarTest, EachTileAndButtonCallsExactlyItsAction) {
    QuickCaptureBarView* bar = shownView();
    const std::pair<const char*, const char*> tiles[] = {
        {"Capture Area", "captureArea"},      {"Window", "captureWindow"},
        {"Full Screen", "captureFullScreen"}, {"Scrolling", "startScrollingCapture"},
        {"OCR / QR", "captureOCR"},           {"MP4 / GIF", "toggleRecording"},
        {"Guide", "showQuickGuide"},
    };
    for (const auto& [title, expected] : tiles) {
        SCOPED_TRACE(title);
        calls.clear();
        CaptureTile* tile = bar->tile(QString::fromUtf8(title));
        ASSERT_NE(tile, nullptr);
        QTest::mouseClick(tile, Qt::LeftButton);
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(expected)});
    }
    calls.clear();
    bar->preferencesButton()->click();
    EXPECT_EQ(calls, QStringList{QStringLiteral("showPreferences")});

    calls.clear();
    bar->hideButton()->click();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(controller().isVisible());
}

TEST_F(QuickCaptureBarTest, TilesInOrderWithTheirSymbolsAndLooks) {
    QuickCaptureBarView* bar = shownView();
    QStringList seen;
    for (const CaptureTile* tile : bar->tiles())
        seen << tile->title() + QStringLiteral(" | ") + tile->symbol();
    EXPECT_EQ(seen, (QStringList{
                        QStringLiteral("Capture Area | crop"),
                        QStringLiteral("Window | macwindow"),
                        QStringLiteral("Full Screen | rectangle.inset.filled"),
                        QStringLiteral("Scrolling | arrow.up.and.down.text.horizontal"),
                        QStringLiteral("3s / 5s Timer | timer"),
                        QStringLiteral("OCR / QR | text.viewfinder"),
                        QStringLiteral("MP4 / GIF | video.fill"),
                        QStringLiteral("History | clock.arrow.circlepath"),
                        QStringLiteral("Guide | questionmark.circle"),
                    }));
    EXPECT_EQ(bar->tile(QStringLiteral("Capture Area"))->look(), CaptureTile::Look::Primary);
    EXPECT_EQ(bar->tile(QStringLiteral("Window"))->look(), CaptureTile::Look::Plain);
    EXPECT_LE(bar->cardRect().width() + 16, bar->window()->width());

    const QImage image = bar->grab().toImage();
    testing::saveArtefact(image, QStringLiteral("quick-capture-bar.png"));
    const auto tileFill = [&](const QString& title) {
        const CaptureTile* tile = bar->tile(title);
        return QPointF(tile->mapTo(bar, QPoint(6, 6)));
    };
    EXPECT_TRUE(
        testing::pixelNear(image, tileFill(QStringLiteral("Capture Area")), VantTheme::warmGold(), 3));
    EXPECT_TRUE(
        testing::pixelNear(image, tileFill(QStringLiteral("Window")), VantTheme::alabasterElevated(), 3));
}

TEST_F(QuickCaptureBarTest, HistoryTitleFollowsTheStore) {
    QuickCaptureBarView* bar = shownView();
    CaptureTile* history = bar->tile(QStringLiteral("History"));
    EXPECT_EQ(history->title(), QStringLiteral("History"));
    addScreenshots(1);
    EXPECT_EQ(history->title(), QStringLiteral("History (1)"));
    addScreenshots(20);
    EXPECT_EQ(history->title(), QStringLiteral("History (15)"));
    store.clear();
    EXPECT_EQ(history->title(), QStringLiteral("History"));
}

TEST_F(QuickCaptureBarTest, RecordTileFollowsTheRecorder) {
    QuickCaptureBarView* bar = shownView();
    CaptureTile* record = bar->tile(QStringLiteral("MP4 / GIF"));
    recorder.set(true, RecordingOutputFormat::gif);
    EXPECT_EQ(record->symbol(), QStringLiteral("stop.circle.fill"));
    EXPECT_EQ(record->title(), QStringLiteral("Stop Rec"));
    EXPECT_EQ(record->look(), CaptureTile::Look::Danger);
    EXPECT_TRUE(testing::pixelNear(bar->grab().toImage(), QPointF(record->mapTo(bar, QPoint(6, 6))),
                                   VantTheme::recordCrimson(), 3));
    QTest::mouseClick(record, Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{QStringLiteral("toggleRecording")})
        << "the stop tile still calls the toggle";

    recorder.set(false);
    EXPECT_EQ(record->symbol(), QStringLiteral("video.fill"));
    EXPECT_EQ(record->title(), QStringLiteral("MP4 / GIF"));
    EXPECT_EQ(record->look(), CaptureTile::Look::Plain);
}

TEST_F(QuickCaptureBarTest, PopoverTileHighlightedExactlyWhileItsPopoverIsOpen) {
    QuickCaptureBarView* bar = shownView();
    for (const QString& title : {QStringLiteral("3s / 5s Timer"), QStringLiteral("History")}) {
        SCOPED_TRACE(title.toStdString());
        CaptureTile* tile = bar->tile(title);
        const auto isOpen = [&] {
            return title == QStringLiteral("History") ? bar->showsHistoryPopover() : bar->showsTimerPopover();
        };
        QTest::mouseClick(tile, Qt::LeftButton);
        EXPECT_TRUE(isOpen());
        EXPECT_EQ(tile->look(), CaptureTile::Look::Highlighted);
        QTest::mouseClick(tile, Qt::LeftButton); // the tile toggles
        EXPECT_FALSE(isOpen());
        EXPECT_EQ(tile->look(), CaptureTile::Look::Plain);

        QTest::mouseClick(tile, Qt::LeftButton);
        BarPopover* popover =
            title == QStringLiteral("History") ? bar->historyPopover() : bar->timerPopover();
        ASSERT_NE(popover, nullptr);
        EXPECT_LT(popover->geometry().bottom(), tile->mapToGlobal(QPoint(0, 0)).y())
            << "the popover sits above";
        popover->close(); // dismissed from outside
        EXPECT_FALSE(isOpen());
        EXPECT_EQ(tile->look(), CaptureTile::Look::Plain);
    }
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(QuickCaptureBarTest, TimerChoicesCloseThePopoverThenStartTheirCapture) {
    QuickCaptureBarView* bar = shownView();
    const std::pair<const char*, const char*> choices[] = {
        {"Area in 3s", "startTimedCapture(3,false)"},
        {"Area in 5s", "startTimedCapture(5,false)"},
        {"Full Screen 3s", "startTimedCapture(3,true)"},
        {"Full Screen 5s", "startTimedCapture(5,true)"},
    };
    for (const auto& [label, expected] : choices) {
        SCOPED_TRACE(label);
        calls.clear();
        popoverOpenAtCall.clear();
        QTest::mouseClick(bar->tile(QStringLiteral("3s / 5s Timer")), Qt::LeftButton);
        ASSERT_TRUE(bar->showsTimerPopover());
        DaylightButton* choice = nullptr;
        for (DaylightButton* button : bar->timerPopover()->findChildren<DaylightButton*>())
            if (button->label() == QString::fromLatin1(label))
                choice = button;
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->kind(), QString::fromLatin1(label) == QStringLiteral("Area in 3s")
                                      ? DaylightButton::Kind::Primary
                                      : DaylightButton::Kind::Secondary);
        choice->click();
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(expected)});
        EXPECT_EQ(popoverOpenAtCall, QList<bool>{false});
        EXPECT_FALSE(bar->showsTimerPopover());
    }
}

TEST_F(QuickCaptureBarTest, TimerDescriptionWrapsWithinTheWidthAndIsNeverCut) {
    QuickCaptureBarView* bar = shownView();
    QTest::mouseClick(bar->tile(QStringLiteral("3s / 5s Timer")), Qt::LeftButton);
    auto* description = bar->timerPopover()->findChild<QLabel*>(QStringLiteral("description"));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(bar->timerPopover()->content()->width(), 248);
    EXPECT_GE(description->height(), description->heightForWidth(description->width()));
    EXPECT_GT(description->height(), description->fontMetrics().height()) << "two lines or more";
    EXPECT_EQ(description->textFormat(), Qt::PlainText);
}

TEST_F(QuickCaptureBarTest, HistoryPopoverListsTheStoreAndScrollsFromSevenEntries) {
    QuickCaptureBarView* bar = shownView();
    CaptureTile* tile = bar->tile(QStringLiteral("History"));
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(historyContent()->headerText(), QStringLiteral("Recent Captures (0/15)"));
    EXPECT_FALSE(historyContent()->showsClearButton());
    EXPECT_TRUE(historyContent()->showsEmptyState());
    EXPECT_EQ(bar->historyPopover()->content()->width(), 332);

    addScreenshots(6); // while open: the popover follows the store
    EXPECT_EQ(historyContent()->headerText(), QStringLiteral("Recent Captures (6/15)"));
    EXPECT_FALSE(historyContent()->showsEmptyState());
    EXPECT_TRUE(historyContent()->showsClearButton());
    QCoreApplication::processEvents();
    ASSERT_EQ(historyContent()->rows().size(), 6);
    EXPECT_EQ(historyContent()->list()->height(), 306);
    EXPECT_EQ(historyContent()->list()->verticalScrollBar()->maximum(), 0);

    addScreenshots(9);
    QCoreApplication::processEvents();
    EXPECT_EQ(historyContent()->headerText(), QStringLiteral("Recent Captures (15/15)"));
    EXPECT_EQ(historyContent()->list()->height(), HistoryPopoverContent::listMaxHeight);
    EXPECT_GT(historyContent()->list()->verticalScrollBar()->maximum(), 0);
    const QList<HistoryMenuRowView*> rows = historyContent()->rows();
    ASSERT_EQ(rows.size(), 15);
    EXPECT_EQ(rows.front()->item().id(), store.items().front().id()) << "newest first";
}

TEST_F(QuickCaptureBarTest, ClearKeepsThePopoverOpenAndShowsTheEmptyState) {
    addScreenshots(2);
    QuickCaptureBarView* bar = shownView();
    QTest::mouseClick(bar->tile(QStringLiteral("History")), Qt::LeftButton);
    historyContent()->clearButton()->click();
    EXPECT_EQ(calls, QStringList{QStringLiteral("clearHistory")});
    ASSERT_TRUE(bar->showsHistoryPopover());
    EXPECT_EQ(historyContent()->headerText(), QStringLiteral("Recent Captures (0/15)"));
    EXPECT_FALSE(historyContent()->showsClearButton());
    EXPECT_TRUE(historyContent()->showsEmptyState());
}

TEST_F(QuickCaptureBarTest, RowActionsCloseThePopoverFirstAndPassTheirEntry) {
    store.addRecording(QUrl::fromLocalFile(QStringLiteral("/tmp/take.mp4")), 3.0, std::nullopt,
                       QStringLiteral("MP4"), QDateTime::currentDateTime());
    addScreenshots(1);
    QuickCaptureBarView* bar = shownView();
    struct Case {
        int row;
        int button; // -1: the thumbnail
        const char* expected;
    };
    const Case cases[] = {
        // The history's one screenshot is Shot 0, 40 x 30.
        {0, 0, "copyHistoryItem(Shot 0)"},
        {0, 1, "openInAnnotator(40x30)"},
        {0, 2, "pinImage(40x30)"},
        {0, -1, "openInAnnotator(40x30)"},
        {1, 0, "copyHistoryItem(MP4 Recording)"},
        {1, 1, "reveal /tmp/take.mp4"},
        {1, -1, "reveal /tmp/take.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        calls.clear();
        popoverOpenAtCall.clear();
        QTest::mouseClick(bar->tile(QStringLiteral("History")), Qt::LeftButton);
        ASSERT_TRUE(bar->showsHistoryPopover());
        HistoryMenuRowView* row = historyContent()->rows().at(c.row);
        if (c.button < 0)
            QTest::mouseClick(row->thumbnailView(), Qt::LeftButton);
        else
            row->actionButtons().at(c.button)->click();
        EXPECT_EQ(calls, QStringList{QString::fromUtf8(c.expected)});
        EXPECT_EQ(popoverOpenAtCall, QList<bool>{false});
        QCoreApplication::processEvents();
    }
}

TEST_F(QuickCaptureBarTest, ControlsDoNothingOnceTheApplicationIsGoneButRevealStillWorks) {
    store.addRecording(QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp4")), 3.0, std::nullopt,
                       QStringLiteral("MP4"), QDateTime::currentDateTime());
    addScreenshots(1);
    auto gone = std::make_unique<testing::TestAppCommands>();
    QuickCaptureBarController bar(store, nullptr, *gone, [this](const QUrl& url) { noteReveal(url); });
    bar.show();
    QuickCaptureBarView* view = bar.panel()->view();
    const auto history = [view] {
        QTest::mouseClick(view->tile(QStringLiteral("History")), Qt::LeftButton);
        return static_cast<HistoryPopoverContent*>(view->historyPopover()->content());
    };
    gone.reset();
    QTest::mouseClick(view->tile(QStringLiteral("Capture Area")), Qt::LeftButton);
    QTest::mouseClick(view->tile(QStringLiteral("3s / 5s Timer")), Qt::LeftButton);
    for (DaylightButton* button : view->timerPopover()->findChildren<DaylightButton*>())
        if (button->label() == QStringLiteral("Area in 3s"))
            button->click();
    history()->rows().at(0)->actionButtons().at(1)->click();
    QCoreApplication::processEvents();
    history()->clearButton()->click();
    view->historyPopover()->hide();
    QCoreApplication::processEvents();
    calls.clear();
    history()->rows().at(1)->actionButtons().at(1)->click();
    EXPECT_EQ(calls, QStringList{QStringLiteral("reveal /tmp/a.mp4")});
}

} // namespace
} // namespace vantorell
