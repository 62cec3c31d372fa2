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

// The application's commands as the bar gives them, each noted by the fixture; annotate and pin
// name the history entry whose very image they were given.
class BarCommands : public AppCommands {
public:
    BarCommands(const CaptureHistoryStore& store, std::function<void(const QString&)> note)
        : store_(store), note_(std::move(note)) {}

    void showQuickCaptureBar() override { note_(QStringLiteral("showBar")); }
    void showQuickGuide() override { note_(QStringLiteral("help")); }
    void showPreferences() override { note_(QStringLiteral("preferences")); }
    void captureArea() override { note_(QStringLiteral("area")); }
    void captureWindow() override { note_(QStringLiteral("window")); }
    void captureFullScreen() override { note_(QStringLiteral("fullScreen")); }
    void captureOCR() override { note_(QStringLiteral("ocr")); }
    void startScrollingCapture() override { note_(QStringLiteral("scrolling")); }
    void startTimedCapture(int seconds, bool fullScreen) override {
        note_(QStringLiteral("timed %1 %2").arg(seconds).arg(fullScreen));
    }
    void toggleRecording() override { note_(QStringLiteral("record")); }
    void copyHistoryItem(const CaptureHistoryItem& item) override {
        note_(QStringLiteral("copy ") + item.title());
    }
    void openInAnnotator(const QImage& image) override {
        note_(QStringLiteral("annotate ") + titleOf(image));
    }
    void pinImage(const QImage& image) override { note_(QStringLiteral("pin ") + titleOf(image)); }
    void clearHistory() override {
        note_(QStringLiteral("clear"));
        if (onClear)
            onClear();
    }
    void openLastCapture() override { note_(QStringLiteral("openLast")); }
    void requestQuit() override { note_(QStringLiteral("quit")); }

    std::function<void()> onClear;

private:
    QString titleOf(const QImage& image) const {
        for (const CaptureHistoryItem& item : store_.items())
            if (const std::optional<QImage> shot = item.screenshotImage();
                shot && shot->cacheKey() == image.cacheKey())
                return item.title();
        return QStringLiteral("(an image not in the history)");
    }

    const CaptureHistoryStore& store_;
    std::function<void(const QString&)> note_;
};

class QuickCaptureBarTest : public ::testing::Test {
protected:
    QuickCaptureBarTest() {
        commands.onClear = [this] {
            if (clearEmptiesStore)
                store.clear();
        };
    }

    void note(const QString& call) {
        if (view())
            call.startsWith(QStringLiteral("timed"))
                ? popoverOpenAtCall.append(view()->showsTimerPopover())
                : popoverOpenAtCall.append(view()->showsHistoryPopover());
        calls.append(call);
    }

    QuickCaptureBarController& controller() {
        if (!controller_)
            controller_ = std::make_unique<QuickCaptureBarController>(
                store, &recorder, commands,
                [this](const QUrl& url) { note(QStringLiteral("reveal ") + url.toLocalFile()); });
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
    BarCommands commands{store, [this](const QString& call) { note(call); }};
    QStringList calls;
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
        {"Capture Area", "area"},   {"Window", "window"}, {"Full Screen", "fullScreen"},
        {"Scrolling", "scrolling"}, {"OCR / QR", "ocr"},  {"MP4 / GIF", "record"},
        {"Guide", "help"},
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
    EXPECT_EQ(calls, QStringList{QStringLiteral("preferences")});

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
    EXPECT_EQ(calls, QStringList{QStringLiteral("record")}) << "the stop tile still calls the toggle";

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
        {"Area in 3s", "timed 3 0"},
        {"Area in 5s", "timed 5 0"},
        {"Full Screen 3s", "timed 3 1"},
        {"Full Screen 5s", "timed 5 1"},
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
    EXPECT_EQ(calls, QStringList{QStringLiteral("clear")});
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
        {0, 0, "copy Shot 0"},           {0, 1, "annotate Shot 0"},    {0, 2, "pin Shot 0"},
        {0, -1, "annotate Shot 0"},      {1, 0, "copy MP4 Recording"}, {1, 1, "reveal /tmp/take.mp4"},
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

// The bar gives the application's own commands, as the menus do: each control reaches exactly its
// command, annotate and pin act on screenshots only, and reveal goes to the file manager directly.
class QuickCaptureBarCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.addRecording(QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp4")), 3.0, std::nullopt,
                           QStringLiteral("MP4"), QDateTime::currentDateTime());
        QImage image(30, 20, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        store.addScreenshot(image, QStringLiteral("Area"), QDateTime::currentDateTime());
        controller = std::make_unique<QuickCaptureBarController>(
            store, nullptr, *commands, [this](const QUrl& url) { revealed << url.toLocalFile(); });
        controller->show();
    }

    QuickCaptureBarView* bar() const { return controller->panel()->view(); }
    void clickTile(const char* title) const {
        QTest::mouseClick(bar()->tile(QString::fromUtf8(title)), Qt::LeftButton);
    }
    void chooseTimer(const char* label) const {
        clickTile("3s / 5s Timer");
        for (DaylightButton* button : bar()->timerPopover()->findChildren<DaylightButton*>())
            if (button->label() == QString::fromLatin1(label))
                return button->click();
        ADD_FAILURE() << "no timer choice " << label;
    }
    HistoryPopoverContent* openHistory() const {
        clickTile("History");
        return static_cast<HistoryPopoverContent*>(bar()->historyPopover()->content());
    }
    // Row 0 is the screenshot (newest first), row 1 the recording.
    void clickRowButton(int row, int button) const {
        openHistory()->rows().at(row)->actionButtons().at(button)->click();
        QCoreApplication::processEvents();
    }

    CaptureHistoryStore store{15};
    std::unique_ptr<testing::TestAppCommands> commands = std::make_unique<testing::TestAppCommands>();
    QStringList revealed;
    std::unique_ptr<QuickCaptureBarController> controller;
};

TEST_F(QuickCaptureBarCommandsTest, EachControlReachesItsCommand) {
    struct Case {
        const char* name;
        std::function<void()> call;
        QStringList expected;
    };
    const Case cases[] = {
        {"area", [&] { clickTile("Capture Area"); }, {QStringLiteral("captureArea")}},
        {"window", [&] { clickTile("Window"); }, {QStringLiteral("captureWindow")}},
        {"full screen", [&] { clickTile("Full Screen"); }, {QStringLiteral("captureFullScreen")}},
        {"scrolling", [&] { clickTile("Scrolling"); }, {QStringLiteral("startScrollingCapture")}},
        {"area in 3s", [&] { chooseTimer("Area in 3s"); }, {QStringLiteral("startTimedCapture(3,false)")}},
        {"full screen in 5s",
         [&] { chooseTimer("Full Screen 5s"); },
         {QStringLiteral("startTimedCapture(5,true)")}},
        {"ocr", [&] { clickTile("OCR / QR"); }, {QStringLiteral("captureOCR")}},
        {"record", [&] { clickTile("MP4 / GIF"); }, {QStringLiteral("toggleRecording")}},
        {"copy", [&] { clickRowButton(1, 0); }, {QStringLiteral("copyHistoryItem(MP4 Recording)")}},
        {"annotate", [&] { clickRowButton(0, 1); }, {QStringLiteral("openInAnnotator(30x20)")}},
        {"pin", [&] { clickRowButton(0, 2); }, {QStringLiteral("pinImage(30x20)")}},
        {"reveal a recording", [&] { clickRowButton(1, 1); }, {}},
        {"clear", [&] { openHistory()->clearButton()->click(); }, {QStringLiteral("clearHistory")}},
        {"preferences", [&] { bar()->preferencesButton()->click(); }, {QStringLiteral("showPreferences")}},
        {"help", [&] { clickTile("Guide"); }, {QStringLiteral("showQuickGuide")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commands->calls.clear();
        c.call();
        EXPECT_EQ(commands->calls, c.expected);
        if (bar()->historyPopover())
            bar()->historyPopover()->hide();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(revealed, QStringList{QStringLiteral("/tmp/a.mp4")});
}

TEST_F(QuickCaptureBarCommandsTest, ControlsDoNothingOnceTheApplicationIsGoneButRevealStillWorks) {
    commands.reset();
    clickTile("Capture Area");
    chooseTimer("Area in 3s");
    clickRowButton(0, 1);
    openHistory()->clearButton()->click();
    bar()->historyPopover()->hide();
    QCoreApplication::processEvents();
    clickRowButton(1, 1);
    EXPECT_EQ(revealed, QStringList{QStringLiteral("/tmp/a.mp4")});
}

} // namespace
} // namespace vantorell
