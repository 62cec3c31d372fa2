// The tray icon on a real X display with a real tray (trayer), clicked with xdotool. Qt's platform
// is chosen at start-up, so the check runs in a child copy of the test program on a private server.
#include "Vantorell/UI/MainMenu/MainMenu.h"
#include "Vantorell/UI/StatusMenu/StatusItem.h"
#include "Vantorell/UI/StatusMenu/StatusMenu.h"

#include "UI/TestAppCommands.h"
#include "UI/UiTestSupport.h"
#include "VantorellCore/History/CaptureHistoryStore.h"
#include "VantorellCore/Preferences/AppPreferences.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

bool clickAt(const QPoint& global) {
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(global.x()),
                              QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")}) ==
           0;
}

TEST(StatusItemX11Test, TrayIconOpensTheStatusMenuAndItsCommandsRun) {
    EXPECT_TRUE(testing::passesOnXvfb(QStringLiteral("StatusItemX11Child.*")));
}

TEST(StatusItemX11Child, ClickOpensTheMenuAndCaptureAreaRuns) {
    if (!testing::isChildRun())
        GTEST_SKIP() << "runs inside StatusItemX11Test";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QProcess tray;
    tray.start(QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                QStringLiteral("left"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(tray.waitForStarted()) << "trayer is needed for this test";
    ASSERT_TRUE(testing::processEventsUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));

    CaptureHistoryStore history(15);
    testing::TestAppCommands commands;
    StatusMenu statusMenu(history, AppPreferences::shared(), nullptr, &commands, {});
    StatusItem item(statusMenu.menu());
    ASSERT_NE(item.trayIcon(), nullptr);
    // Until the tray has taken the icon in, its place reads as the screen's origin; the tray's
    // panel has a border, so the docked icon is never there.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        const QRect geometry = item.trayIcon()->geometry();
        return geometry.width() > 0 && geometry.topLeft() != QPoint(0, 0);
    })) << "the icon was never docked";
    EXPECT_EQ(item.trayIcon()->toolTip(),
              QStringLiteral("Vantorell v2.1 \u2014 Capture, Stitch, OCR & Cloud JSON"));
    item.updateStatusIcon(true);
    EXPECT_EQ(item.trayIcon()->toolTip(),
              QStringLiteral("Vantorell \u2014 Recording (Ctrl+Shift+0 to Stop)"));
    item.updateStatusIcon(false);

    ASSERT_TRUE(clickAt(item.trayIcon()->geometry().center()));
    ASSERT_TRUE(testing::processEventsUntil([&] { return statusMenu.menu()->isVisible(); }))
        << "the click did not open the menu";
    EXPECT_TRUE(statusMenu.historySubmenu()->actions().size() == 1) << "refreshed as it opened";

    QAction* captureArea = nullptr;
    for (QAction* action : statusMenu.menu()->actions())
        if (menuTitle(action) == QStringLiteral("Capture Area"))
            captureArea = action;
    ASSERT_NE(captureArea, nullptr);
    const QRect itemRect = statusMenu.menu()->actionGeometry(captureArea);
    ASSERT_TRUE(clickAt(statusMenu.menu()->mapToGlobal(itemRect.center())));
    ASSERT_TRUE(testing::processEventsUntil([&] { return !commands.calls.isEmpty(); }));
    EXPECT_EQ(commands.calls, QStringList{QStringLiteral("captureArea")});
    EXPECT_FALSE(statusMenu.menu()->isVisible());

    tray.terminate();
    tray.waitForFinished();
}

} // namespace
} // namespace vantorell
