// The application as the user meets it: the real binary on a private X server, driven by XTest
// through xdotool, with its files and clipboard read from outside.
#include "EndToEnd/EndToEndSupport.h"
#include "ManualScheduler.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/QuickOverlayActionButton.h"
#include "Vantorell/UI/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlayTimerModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

namespace vantorell {
namespace {

const QSize displaySize(1280, 800);

using testing::waitUntil;

// Where the card's Save button sits on a screen of `screenSize` with nothing reserved at its
// edges: the card's own layout, placed as the card is.
QPoint saveButtonCentre(const QSize& screenSize) {
    testing::ManualScheduler scheduler;
    QuickOverlayTimerModel timer(scheduler);
    QuickOverlayCardView card(QuickOverlayScreenshot{QImage(300, 200, QImage::Format_RGB32)}, std::nullopt,
                              timer, {}, scheduler);
    const QRect frame = PanelPlacement::quickOverlayCard(QRect(QPoint(0, 0), screenSize));
    card.setFixedSize(frame.size());
    card.show();
    for (const QuickOverlayActionButton* button : card.actionButtons())
        if (button->title() == QStringLiteral("Save"))
            return frame.topLeft() + button->geometry().center();
    return {};
}

class CaptureEndToEndTest : public testing::EndToEndTest {
protected:
    CaptureEndToEndTest() : EndToEndTest(displaySize) {}

    void SetUp() override {
        EndToEndTest::SetUp();
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("vantorell.showQuickGuideOnStartup"), false);
        settings.setValue(QStringLiteral("vantorell.autoCopyOnCapture"), true);
        settings.setValue(QStringLiteral("vantorell.autoDismissOverlay"), false);
        settings.setValue(QStringLiteral("vantorell.saveFolderPath"), saveFolder());
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }

    QString saveFolder() const { return home.filePath(QStringLiteral("Shots")); }
    bool fullScreenOverlayShown() { return visibleWindowSizes().contains(displaySize); }

    // Presses the hotkey until its overlay covers the screen. Right after start-up the keys may
    // not be taken yet; a press that was only slow is replaced by the next, as the user's would be.
    bool pressHotkeyForOverlay(const char* digit) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            pressHotkey(digit);
            if (waitUntil([&] { return fullScreenOverlayShown(); }, 3000))
                return true;
        }
        return false;
    }
};

TEST_F(CaptureEndToEndTest, HotkeysCaptureAnAreaAWindowAndTheScreenIntoTheCardClipboardAndSaveFolder) {
    startApp();

    // Area: a 300 x 200 drag over the frozen screen.
    QStringList before = dragImages();
    ASSERT_TRUE(pressHotkeyForOverlay("6"));
    xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("150"),
             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
             QStringLiteral("350"), QStringLiteral("250"), QStringLiteral("mousemove"), QStringLiteral("500"),
             QStringLiteral("350"), QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_EQ(cardImageAfter(before).size(), QSize(300, 200));

    // Automatic copy is on: another client reads the PNG from the clipboard while the app runs.
    const QImage copied =
        QImage::fromData(run(QStringLiteral("xclip"),
                             {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                              QStringLiteral("image/png"), QStringLiteral("-o")}),
                         "PNG");
    EXPECT_EQ(copied.size(), QSize(300, 200));

    // The card's Save writes a time-stamped PNG into the save folder.
    const QPoint save = saveButtonCentre(displaySize);
    ASSERT_FALSE(save.isNull());
    xdotool({QStringLiteral("mousemove"), QString::number(save.x()), QString::number(save.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return !files(saveFolder(), QStringLiteral("*.png")).isEmpty(); }));
    const QStringList saved = files(saveFolder(), QStringLiteral("*"));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Vantorell-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.png$"))
                    .match(saved.front())
                    .hasMatch())
        << saved.front().toStdString();
    EXPECT_EQ(QImage(QDir(saveFolder()).filePath(saved.front())).size(), QSize(300, 200));

    // Window: another application's window, picked on the live screen.
    otherApp.setProcessEnvironment(environment);
    otherApp.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("+700+120"),
                                                QStringLiteral("A window to capture")});
    ASSERT_TRUE(otherApp.waitForStarted(10000));
    QSize windowSize;
    ASSERT_TRUE(waitUntil([&] {
        const QString info = QString::fromLatin1(
            run(QStringLiteral("xwininfo"), {QStringLiteral("-name"), QStringLiteral("xmessage")}));
        const auto width = QRegularExpression(QStringLiteral("Width: (\\d+)")).match(info);
        const auto height = QRegularExpression(QStringLiteral("Height: (\\d+)")).match(info);
        const auto border = QRegularExpression(QStringLiteral("Border width: (\\d+)")).match(info);
        if (!info.contains(QStringLiteral("IsViewable")) || !width.hasMatch() || !height.hasMatch() ||
            !border.hasMatch())
            return false;
        // The window's X border belongs to the window on screen and so to its capture.
        const int borders = 2 * border.captured(1).toInt();
        windowSize = QSize(width.captured(1).toInt() + borders, height.captured(1).toInt() + borders);
        return true;
    }));
    before = dragImages();
    ASSERT_TRUE(pressHotkeyForOverlay("7"));
    const QPoint insideWindow(700 + windowSize.width() / 2, 120 + windowSize.height() / 2);
    xdotool(
        {QStringLiteral("mousemove"), QString::number(insideWindow.x()), QString::number(insideWindow.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    const QImage window = cardImageAfter(before);
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window.size(), windowSize);

    // Full screen: the whole display, without the card of the window capture that was showing.
    before = dragImages();
    pressHotkey("8");
    const QImage screen = cardImageAfter(before);
    EXPECT_EQ(screen.size(), displaySize);
    const QRect card = PanelPlacement::quickOverlayCard(QRect(QPoint(0, 0), displaySize));
    int lit = 0;
    for (int y = card.top(); y <= card.bottom(); ++y)
        for (int x = card.left(); x <= card.right(); ++x)
            lit += qGray(screen.pixel(x, y)) != 0;
    EXPECT_EQ(lit, 0) << "the card was still on screen";
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
} // namespace vantorell
