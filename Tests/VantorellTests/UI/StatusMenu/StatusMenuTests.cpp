#include "Vantorell/UI/StatusMenu/StatusMenu.h"

#include "App/TestScreenRecorder.h"
#include "UI/TestAppCommands.h"
#include "Vantorell/UI/MainMenu/MainMenu.h"
#include "Vantorell/UI/StatusMenu/HistoryMenuRowView.h"
#include "Vantorell/UI/StatusMenu/StatusItem.h"
#include "VantorellCore/History/CaptureHistoryStore.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include <QMenu>
#include <QPainter>
#include <QWidgetAction>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace vantorell {
namespace {

// One line per item: "title | key", "---" for a separator, "(disabled)" and "[x]" where they apply.
QStringList describe(const QMenu* menu) {
    QStringList lines;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            lines << QStringLiteral("---");
            continue;
        }
        if (qobject_cast<const QWidgetAction*>(action)) {
            lines << QStringLiteral("row");
            continue;
        }
        QString line = menuTitle(action);
        if (const QString key = menuKeyText(action); !key.isEmpty())
            line += QStringLiteral(" | ") + key;
        if (action->menu())
            line += QStringLiteral(" >");
        if (!action->isEnabled())
            line += QStringLiteral(" (disabled)");
        if (action->isChecked())
            line += QStringLiteral(" [x]");
        lines << line;
    }
    return lines;
}

class StatusMenuTest : public ::testing::Test {
protected:
    void SetUp() override { AppPreferences::overrideShared(&preferences); }
    void TearDown() override {
        statusMenu.reset();
        AppPreferences::overrideShared(nullptr);
    }

    QAction* action(const QString& title) {
        for (QAction* candidate : statusMenu->menu()->actions())
            if (menuTitle(candidate) == title)
                return candidate;
        return nullptr;
    }
    void addScreenshot(const QString& title) {
        QImage image(64, 48, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        history.addScreenshot(image, title, QDateTime::currentDateTime());
    }
    void addRecording(const QString& file) {
        history.addRecording(QUrl::fromLocalFile(file), 5.0, std::nullopt, QStringLiteral("GIF"),
                             QDateTime::currentDateTime());
    }
    QList<HistoryMenuRowView*> rows() const {
        QList<HistoryMenuRowView*> result;
        for (QAction* action : statusMenu->historySubmenu()->actions())
            if (auto* widgetAction = qobject_cast<QWidgetAction*>(action))
                result << static_cast<HistoryMenuRowView*>(widgetAction->defaultWidget());
        return result;
    }

    std::shared_ptr<InMemorySettingsStore> settings = std::make_shared<InMemorySettingsStore>();
    AppPreferences preferences{settings};
    CaptureHistoryStore history{15};
    testing::TestScreenRecorder recorder;
    std::unique_ptr<testing::TestAppCommands> commands = std::make_unique<testing::TestAppCommands>();
    QStringList revealed;
    std::unique_ptr<StatusMenu> statusMenu =
        std::make_unique<StatusMenu>(history, preferences, &recorder, commands.get(),
                                     [this](const QUrl& url) { revealed << url.toLocalFile(); });
};

TEST_F(StatusMenuTest, ItemsInOrderWithTheirKeys) {
    EXPECT_EQ(describe(statusMenu->menu()),
              (QStringList{
                  QStringLiteral("Show Quick-Capture Bar"),
                  QStringLiteral("---"),
                  QStringLiteral("Capture Area | Ctrl+Shift+6"),
                  QStringLiteral("Capture Window | Ctrl+Shift+7"),
                  QStringLiteral("Capture Full Screen | Ctrl+Shift+8"),
                  QStringLiteral("Scrolling Capture (Auto-Scroll & Stitch)"),
                  QStringLiteral("Timed Capture >"),
                  QStringLiteral("---"),
                  QStringLiteral("Capture Text / QR / Barcode (OCR) | Ctrl+Shift+9"),
                  QStringLiteral("Record Area / Screen (MP4 / GIF) | Ctrl+Shift+0"),
                  QStringLiteral("Include System Audio"),
                  QStringLiteral("Include Microphone"),
                  QStringLiteral("---"),
                  QStringLiteral("Recent Captures >"),
                  QStringLiteral("Open Last Capture in Annotator (disabled)"),
                  QStringLiteral("Quick-Start & Features Guide\u2026"),
                  QStringLiteral("Preferences\u2026 | Ctrl+,"),
                  QStringLiteral("---"),
                  QStringLiteral("Quit Vantorell | Ctrl+Q"),
              }));
    EXPECT_EQ(describe(statusMenu->timedSubmenu()),
              (QStringList{QStringLiteral("Capture Area in 3s"), QStringLiteral("Capture Area in 5s"),
                           QStringLiteral("---"), QStringLiteral("Capture Full Screen in 3s"),
                           QStringLiteral("Capture Full Screen in 5s")}));
    EXPECT_TRUE(statusMenu->historySubmenu()->actions().isEmpty()) << "filled when the menu first opens";
    // The global hotkeys are only shown: they must not become shortcuts of their own.
    EXPECT_TRUE(action(QStringLiteral("Capture Area"))->shortcut().isEmpty());
    EXPECT_TRUE(statusMenu->recordAction()->shortcut().isEmpty());
}

TEST_F(StatusMenuTest, EveryItemReachesItsCommand) {
    const std::pair<const char*, const char*> items[] = {
        {"Show Quick-Capture Bar", "showQuickCaptureBar"},
        {"Capture Area", "captureArea"},
        {"Capture Window", "captureWindow"},
        {"Capture Full Screen", "captureFullScreen"},
        {"Scrolling Capture (Auto-Scroll & Stitch)", "startScrollingCapture"},
        {"Capture Text / QR / Barcode (OCR)", "captureOCR"},
        {"Record Area / Screen (MP4 / GIF)", "toggleRecording"},
        {"Quick-Start & Features Guide\u2026", "showQuickGuide"},
        {"Preferences\u2026", "showPreferences"},
        {"Quit Vantorell", "requestQuit"},
    };
    for (const auto& [title, expected] : items) {
        SCOPED_TRACE(title);
        commands->calls.clear();
        QAction* item = action(QString::fromUtf8(title));
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_EQ(commands->calls, QStringList{QString::fromLatin1(expected)});
    }
    commands->calls.clear();
    for (QAction* timed : statusMenu->timedSubmenu()->actions())
        timed->trigger();
    EXPECT_EQ(commands->calls, (QStringList{QStringLiteral("startTimedCapture(3,false)"),
                                            QStringLiteral("startTimedCapture(5,false)"),
                                            QStringLiteral("startTimedCapture(3,true)"),
                                            QStringLiteral("startTimedCapture(5,true)")}));
    commands->calls.clear();
    statusMenu->openLastAction()->setEnabled(true);
    statusMenu->openLastAction()->trigger();
    EXPECT_EQ(commands->calls, QStringList{QStringLiteral("openLastCapture")});
}

TEST_F(StatusMenuTest, EachOpeningShowsTheStateOfThatMoment) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* historyTitle;
        bool openLastEnabled;
        const char* recordTitle;
        QStringList historyItems;
    };
    const QStringList empty{QStringLiteral("No captures yet (disabled)")};
    const QStringList threeRows{QStringLiteral("row"), QStringLiteral("row"), QStringLiteral("row"),
                                QStringLiteral("---"), QStringLiteral("Clear Capture History")};
    const Case cases[] = {
        {"empty", [] {}, "Recent Captures", false, "Record Area / Screen (MP4 / GIF)", empty},
        {"three captures",
         [this] {
             addScreenshot(QStringLiteral("A"));
             addRecording(QStringLiteral("/tmp/b.gif"));
             addScreenshot(QStringLiteral("C"));
         },
         "Recent Captures (3)", true, "Record Area / Screen (MP4 / GIF)", threeRows},
        {"recordings only",
         [this] {
             addRecording(QStringLiteral("/tmp/a.gif"));
             addRecording(QStringLiteral("/tmp/b.gif"));
             addRecording(QStringLiteral("/tmp/c.gif"));
         },
         "Recent Captures (3)", false, "Record Area / Screen (MP4 / GIF)", threeRows},
        {"recording a GIF", [this] { recorder.set(true, RecordingOutputFormat::gif); }, "Recent Captures",
         false, "Stop Recording (GIF)", empty},
        {"recording an MP4", [this] { recorder.set(true, RecordingOutputFormat::mp4); }, "Recent Captures",
         false, "Stop Recording (MP4)", empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        history.clear();
        recorder.set(false);
        c.arrange();
        statusMenu->refresh();
        EXPECT_EQ(menuTitle(statusMenu->historyParentAction()), QString::fromLatin1(c.historyTitle));
        EXPECT_EQ(statusMenu->openLastAction()->isEnabled(), c.openLastEnabled);
        EXPECT_EQ(menuTitle(statusMenu->recordAction()), QString::fromLatin1(c.recordTitle));
        EXPECT_EQ(menuKeyText(statusMenu->recordAction()), QStringLiteral("Ctrl+Shift+0"));
        EXPECT_EQ(describe(statusMenu->historySubmenu()), c.historyItems);
    }
}

TEST_F(StatusMenuTest, RowsAreNewestFirstAtTheirFixedSize) {
    addScreenshot(QStringLiteral("Older"));
    addScreenshot(QStringLiteral("Newer"));
    statusMenu->refresh();
    const QList<HistoryMenuRowView*> shown = rows();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0]->item().title(), QStringLiteral("Newer"));
    EXPECT_EQ(shown[1]->item().title(), QStringLiteral("Older"));
    EXPECT_EQ(shown[0]->size(), QSize(316, 48));
}

TEST_F(StatusMenuTest, AudioItemsFlipTheSettingsAndShowThemAtTheNextOpening) {
    statusMenu->refresh();
    EXPECT_TRUE(statusMenu->systemAudioAction()->isChecked()) << "system audio is on by default";
    EXPECT_FALSE(statusMenu->microphoneAction()->isChecked());
    statusMenu->microphoneAction()->trigger();
    statusMenu->systemAudioAction()->trigger();
    EXPECT_TRUE(preferences.recordMicrophone());
    EXPECT_FALSE(preferences.recordSystemAudio());

    preferences.setRecordMicrophone(false); // changed elsewhere, e.g. in the record options
    statusMenu->refresh();
    EXPECT_FALSE(statusMenu->microphoneAction()->isChecked());
    EXPECT_FALSE(statusMenu->systemAudioAction()->isChecked());
}

TEST_F(StatusMenuTest, RowButtonsCloseTheMenuThenAct) {
    addRecording(QStringLiteral("/tmp/take.gif"));
    addScreenshot(QStringLiteral("Area"));
    struct Case {
        int row;
        int button;
        QStringList expected;
        QStringList expectedReveals;
    };
    const Case cases[] = {
        {0, 0, {QStringLiteral("copyHistoryItem(Area)")}, {}},
        {0, 1, {QStringLiteral("openInAnnotator(64x48)")}, {}},
        {0, 2, {QStringLiteral("pinImage(64x48)")}, {}},
        {1, 0, {QStringLiteral("copyHistoryItem(GIF Recording)")}, {}},
        {1, 1, {}, {QStringLiteral("/tmp/take.gif")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row * 10 + c.button);
        commands->calls.clear();
        revealed.clear();
        QList<bool> openAtCall;
        commands->onCall = [&] { openAtCall << statusMenu->menu()->isVisible(); };
        statusMenu->menu()->popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(statusMenu->menu()));
        statusMenu->historySubmenu()->popup(QPoint(200, 10));
        rows().at(c.row)->actionButtons().at(c.button)->click();
        EXPECT_FALSE(statusMenu->menu()->isVisible());
        EXPECT_FALSE(statusMenu->historySubmenu()->isVisible());
        EXPECT_EQ(commands->calls, c.expected);
        EXPECT_EQ(revealed, c.expectedReveals);
        EXPECT_EQ(openAtCall, QList<bool>(c.expected.size(), false));
    }
}

TEST_F(StatusMenuTest, RecordingRowsNeverAnnotateOrPinAndRevealOutlivesTheApplication) {
    addRecording(QStringLiteral("/tmp/take.gif"));
    statusMenu->refresh();
    HistoryMenuRowView* row = rows().front();
    commands.reset(); // the application is going away
    row->actionButtons().at(0)->click();
    row->actionButtons().at(1)->click();
    EXPECT_EQ(revealed, QStringList{QStringLiteral("/tmp/take.gif")});
}

TEST_F(StatusMenuTest, ClearItemAsksTheApplication) {
    addScreenshot(QStringLiteral("Area"));
    statusMenu->refresh();
    statusMenu->historySubmenu()->actions().last()->trigger();
    EXPECT_EQ(commands->calls, QStringList{QStringLiteral("clearHistory")});
}

TEST(StatusItemTest, WithoutATrayThereIsNoIconAndTheMenuStillWorks) {
    QMenu menu;
    StatusItem item(&menu);
    ASSERT_EQ(item.trayIcon(), nullptr) << "the offscreen platform has no tray";
    item.updateStatusIcon(true);
    item.updateStatusIcon(false);
    EXPECT_EQ(StatusItem::toolTipFor(false),
              QStringLiteral("Vantorell v2.1 \u2014 Capture, Stitch, OCR & Cloud JSON"));
    EXPECT_EQ(StatusItem::toolTipFor(true),
              QStringLiteral("Vantorell \u2014 Recording (Ctrl+Shift+0 to Stop)"));
}

TEST(StatusItemTest, IdleIconIsLightAndRecordingIconKeepsItsCrimson) {
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording);
        const QImage image = StatusItem::trayIconImage(recording)
                                 .pixmap(QSize(18, 18))
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        // The middle of the centre mark.
        const QColor ink = image.pixelColor(9, 9);
        ASSERT_GT(ink.alpha(), 128);
        if (recording) {
            EXPECT_GT(ink.red(), 180);
            EXPECT_LT(ink.green(), 90);
        } else {
            EXPECT_GT(ink.green(), 200);
            EXPECT_GT(ink.blue(), 200);
        }
        EXPECT_FALSE(StatusItem::trayIconImage(recording).isMask());
    }
}

// Trays that take the icon over the session bus ask for every size it offers; each comes drawn
// at that size, not scaled from another.
TEST(StatusItemTest, TheIconOffersTheTraySizesEachDrawnAtItsSize) {
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording);
        const QIcon icon = StatusItem::trayIconImage(recording);
        const QList<QSize> sizes = icon.availableSizes();
        ASSERT_EQ(sizes.size(), 7);
        EXPECT_EQ(sizes.front(), QSize(16, 16));
        EXPECT_EQ(sizes.back(), QSize(64, 64));
        for (const QSize& size : sizes) {
            const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(image.size(), size);
            EXPECT_GT(image.pixelColor(size.width() / 2, size.height() / 2).alpha(), 128) << size.width();
        }
    }
}

double relativeLuminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Tray panels are dark on most X11 desktops and light on some: the idle icon, laid on each, has a
// good share of its drawn pixels at 3:1 contrast or better to the panel.
TEST(StatusItemTest, TheIdleIconReadsOnDarkAndLightPanels) {
    for (const int side : {16, 22, 24, 32}) {
        const QImage icon = StatusItem::trayIconImage(false).pixmap(QSize(side, side)).toImage();
        for (const QColor& panel :
             {QColor(Qt::black), QColor(Qt::white), QColor(43, 43, 43), QColor(238, 238, 238)}) {
            SCOPED_TRACE(::testing::Message() << side << " px on " << panel.name().toStdString());
            QImage shown(icon.size(), QImage::Format_RGB32);
            shown.fill(panel);
            {
                QPainter painter(&shown);
                painter.drawImage(0, 0, icon);
            }
            int drawn = 0;
            int readable = 0;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x) {
                    if (icon.pixelColor(x, y).alpha() < 128)
                        continue;
                    ++drawn;
                    if (contrastRatio(shown.pixelColor(x, y), panel) >= 3.0)
                        ++readable;
                }
            ASSERT_GT(drawn, side * 2);
            EXPECT_GE(readable * 3, drawn) << readable << " of " << drawn << " pixels stand out";
        }
    }
}

} // namespace
} // namespace vantorell
