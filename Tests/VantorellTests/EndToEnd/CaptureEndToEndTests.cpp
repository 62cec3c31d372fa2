// The application as the user meets it: the real binary on a private X server, driven by XTest
// through xdotool, with its files and clipboard read from outside.
#include "EndToEnd/EndToEndSupport.h"
#include "VantorellCore/Recognition/TextRecognizer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>

namespace vantorell {
namespace {

using testing::end_to_end::cardButtonCentre;
using testing::end_to_end::displaySize;
using testing::end_to_end::waitUntil;

class CaptureEndToEndTest : public testing::end_to_end::EndToEndTest {};

// How long after its panel goes a countdown hands its capture over.
constexpr qint64 kHandOverMilliseconds = 90;

TEST_F(CaptureEndToEndTest, HotkeysCaptureAnAreaAWindowAndTheScreenIntoTheCardClipboardAndSaveFolder) {
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(VANTORELL_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    // Area: a 300 x 200 drag over the frozen screen.
    QStringList before = dragImages();
    ASSERT_TRUE(pressHotkeyForOverlay("6"));
    xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("150"),
             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
             QStringLiteral("350"), QStringLiteral("250"), QStringLiteral("mousemove"), QStringLiteral("500"),
             QStringLiteral("350"), QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_EQ(cardImageAfter(before).size(), QSize(300, 200));

    // Automatic copy is on: another client reads the PNG from the clipboard while the app runs. The
    // copy is made once the PNG is encoded, which may be a moment after the card shows.
    QImage copied;
    EXPECT_TRUE(waitUntil([&] {
        copied =
            QImage::fromData(run(QStringLiteral("xclip"),
                                 {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                  QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-o")}),
                             "PNG");
        return !copied.isNull();
    }));
    EXPECT_EQ(copied.size(), QSize(300, 200));

    // The card's Save writes a time-stamped PNG into the save folder.
    const QPoint save = cardButtonCentre(displaySize, QStringLiteral("Save"));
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

    // The automatic copy of the screen is offered to another client as PNG and TIFF, and the TIFF
    // it asks for is made then, of the whole display.
    const auto clipboard = [&](const QString& target) {
        return run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                             QStringLiteral("-t"), target, QStringLiteral("-o")});
    };
    const QString targets = QString::fromLatin1(clipboard(QStringLiteral("TARGETS")));
    for (const QString type : {"image/png", "image/tiff"})
        EXPECT_TRUE(targets.contains(type)) << targets.toStdString();
    EXPECT_EQ(QImage::fromData(clipboard(QStringLiteral("image/tiff")), "TIFF").size(), displaySize);
    EXPECT_EQ(app.state(), QProcess::Running);
}

// Another program makes its window far larger than the screen. The window capture is what the
// screen shows of it, at the size it has there, never that part stretched to the window's size.
TEST_F(CaptureEndToEndTest, AWindowFarLargerThanTheScreenIsCapturedAsTheScreenShowsIt) {
    startApp();
    otherApp.setProcessEnvironment(environment);
    otherApp.start(
        QStringLiteral("xmessage"),
        {QStringLiteral("-geometry"), QStringLiteral("16000x16000+0+200"), QStringLiteral("A huge window")});
    ASSERT_TRUE(otherApp.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] {
        const QString info = QString::fromLatin1(
            run(QStringLiteral("xwininfo"), {QStringLiteral("-name"), QStringLiteral("xmessage")}));
        return info.contains(QStringLiteral("IsViewable")) && info.contains(QStringLiteral("Width: 16000"));
    }));
    const QStringList before = dragImages();
    ASSERT_TRUE(pressHotkeyForOverlay("7"));
    xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("500")});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    const QImage window = cardImageAfter(before);
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window.size(), QSize(displaySize.width(), displaySize.height() - 200));
    EXPECT_EQ(app.state(), QProcess::Running);
}

// The user starts a 5 s area countdown from the bar, then opens the area selection by hand and is
// still choosing when the countdown ends: the timed capture is not lost, its selection opens once
// the one by hand is done.
TEST_F(CaptureEndToEndTest, ATimedAreaCaptureEndingOverAnOpenSelectionOpensOnceThatOneIsDone) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    const QPoint timerTile = testing::end_to_end::barTileCentre(displaySize, QStringLiteral("3s / 5s Timer"));
    ASSERT_FALSE(timerTile.isNull());
    // The popover's "Area in 5s" button, found where the reader sees it: the popover stands
    // centred over the tile, its 5 s buttons in its right half, which is read at three times its
    // size (beside the filled "Area in 3s" the reader loses the line).
    const QRect above(timerTile.x() + 2, timerTile.y() - 260, 200, 230);
    std::optional<QPoint> areaIn5s;
    ASSERT_TRUE(waitUntil([&] {
        clickAt(timerTile);
        return waitUntil(
            [&] {
                static const QRegularExpression title(QStringLiteral("Area\\s*in\\s*5"));
                const QImage shot = screenshot().copy(above).scaled(above.size() * 3, Qt::IgnoreAspectRatio,
                                                                    Qt::SmoothTransformation);
                for (const RecognizedLine& line : TextRecognizer::recognize(shot, {}, false)) {
                    const QRegularExpressionMatch match = title.match(line.text);
                    if (!match.hasMatch())
                        continue;
                    if (const auto box = line.boxOfRange(match.capturedStart(), match.capturedEnd())) {
                        areaIn5s = above.topLeft() + (box->center() / 3).toPoint();
                        return true;
                    }
                }
                return false;
            },
            5000);
    })) << "the timer's popover did not show its buttons";
    const QSize countdownSize = PanelPlacement::countdown(QRect(QPoint(0, 0), displaySize)).size();
    clickAt(*areaIn5s);
    ASSERT_TRUE(waitUntil([&] { return visibleWindowSizes().contains(countdownSize); })) << "no countdown";

    // By hand, meanwhile: the area selection, left open until the countdown has ended.
    QStringList before = dragImages();
    ASSERT_TRUE(pressHotkeyForOverlay("6"));
    ASSERT_TRUE(visibleWindowSizes().contains(countdownSize)) << "the selection opened after the countdown";
    ASSERT_TRUE(waitUntil([&] { return !visibleWindowSizes().contains(countdownSize); }))
        << "the countdown did not end";
    QElapsedTimer sinceCountdown;
    sinceCountdown.start();
    // The countdown hands over on a timer of its own, kHandOverMilliseconds after its panel goes,
    // which nothing on screen marks. Once the application has answered a ping sent after that, the
    // timer was due on that turn of its event loop; a second answer comes after it has run. The
    // selection by hand stays open until then.
    ASSERT_TRUE(waitUntil([&] {
        const bool due = sinceCountdown.elapsed() >= kHandOverMilliseconds;
        return applicationCaughtUp() && due;
    }));
    ASSERT_TRUE(applicationCaughtUp()) << "the application stopped answering";
    ASSERT_TRUE(fullScreenOverlayShown()) << "the selection by hand closed at the hand-over";
    dragArea(QPoint(100, 100), QPoint(300, 200));
    EXPECT_EQ(cardImageAfter(before).size(), QSize(200, 100));

    // Then the timed capture's own selection.
    before = dragImages();
    ASSERT_TRUE(waitUntil([&] { return fullScreenOverlayShown(); })) << "the timed capture was dropped";
    dragArea(QPoint(400, 300), QPoint(700, 500));
    EXPECT_EQ(cardImageAfter(before).size(), QSize(300, 200));
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
} // namespace vantorell
