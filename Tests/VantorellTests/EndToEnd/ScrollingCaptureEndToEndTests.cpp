// Scrolling capture as the user meets it: the real binary on a private X server, a tall page in
// another program, the quick-capture bar's Scrolling tile and a drag over the page, driven by XTest
// through xdotool; the card's image is held to the page the other program shows.
#include "EndToEnd/EndToEndSupport.h"
#include "UI/TestAppCommands.h"
#include "Vantorell/UI/QuickCaptureBar/CaptureTile.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarController.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarView.h"
#include "VantorellCore/History/CaptureHistoryStore.h"
#include "VantorellCore/Recognition/TextRecognizer.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::end_to_end::Desktop;
using testing::end_to_end::displaySize;
using testing::end_to_end::pollUntil;
using testing::end_to_end::StartSettings;
using testing::end_to_end::waitUntil;

// Where the bar's Scrolling tile sits once the bar is up at start-up: the bar's own layout, placed
// as the bar is on a screen with nothing reserved at its edges.
QPoint scrollingTileCentre() {
    const CaptureHistoryStore history(15);
    testing::TestAppCommands commands;
    QuickCaptureBarView view(history, nullptr, commands, {}, {});
    const QRect frame = quickCaptureBarFrame(QRect(QPoint(0, 0), displaySize));
    view.setFixedSize(frame.size());
    view.show();
    const CaptureTile* tile = view.tile(QStringLiteral("Scrolling"));
    return tile ? frame.topLeft() + tile->mapTo(&view, tile->rect().center()) : QPoint();
}

// Where the rows of `image` start in `page`: the column and row of its top-left pixel.
std::optional<QPoint> placeIn(const QImage& image, const QImage& page) {
    for (int y = 0; y + image.height() <= page.height(); ++y)
        for (int x = 0; x + image.width() <= page.width(); ++x)
            if (image.copy(0, 0, image.width(), 1) == page.copy(x, y, image.width(), 1))
                return QPoint(x, y);
    return std::nullopt;
}

class ScrollingCaptureEndToEndTest : public testing::end_to_end::EndToEndTest {
protected:
    using EndToEndTest::EndToEndTest;

    // Clicks the bar's Scrolling tile until the live overlay covers the screen.
    bool openScrollingSelection() {
        const QPoint tile = scrollingTileCentre();
        if (tile.isNull())
            return false;
        return waitUntil([&] {
            clickAt(tile);
            return waitUntil([&] { return fullScreenOverlayShown(); }, 2000);
        });
    }
};

// On a desktop with a window manager, as users run it.
class ScrollingCaptureOnDesktopEndToEndTest : public ScrollingCaptureEndToEndTest {
protected:
    ScrollingCaptureOnDesktopEndToEndTest()
        : ScrollingCaptureEndToEndTest(displaySize, StartSettings::forCaptures,
                                       Desktop{.windowManager = true}) {}

    // xterm showing the numbered lines 001 to 400, dark on white, scrolled back to the first line
    // with the wheel as the user would; its frame.
    std::optional<QRect> numberedTerminal() {
        startProgram(QStringLiteral("xterm"),
                     {QStringLiteral("-T"), QStringLiteral("numbered-lines"), QStringLiteral("-geometry"),
                      QStringLiteral("56x30+140+100"), QStringLiteral("-fa"),
                      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("14"),
                      QStringLiteral("-bg"), QStringLiteral("white"), QStringLiteral("-fg"),
                      QStringLiteral("black"), QStringLiteral("-e"), QStringLiteral("sh"),
                      QStringLiteral("-c"), QStringLiteral("seq -w 1 400; exec sleep 600")});
        const auto terminal = waitForWindow(QStringLiteral("^numbered-lines$"));
        if (!terminal)
            return std::nullopt;
        const QPoint middle = terminal->frame.center();
        xdotool({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                 QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("120"),
                 QStringLiteral("--delay"), QStringLiteral("5"), QStringLiteral("4")});
        return terminal->frame;
    }

    // The terminal and the application up, and a scrolling capture started by a drag from just left
    // of the numbers (the window's border and the dark desktop stay put) down over 20 lines and
    // more: `region` is what was dragged over, `before` the drag images until then.
    void startScrollingOverTheNumbers() {
        const std::optional<QRect> terminal = numberedTerminal();
        ASSERT_TRUE(terminal.has_value());
        ASSERT_NO_FATAL_FAILURE(startApp());
        ASSERT_TRUE(openScrollingSelection());
        before = dragImages();
        region = QRect(terminal->topLeft() - QPoint(4, 0), QSize(300, 400));
        dragArea(region.topLeft(), region.bottomRight() + QPoint(1, 1));
    }

    bool pillShown() {
        for (const QSize& size : visibleWindowSizes())
            if (size.height() == 48)
                return true;
        return false;
    }

    QStringList before;
    QRect region;
};

TEST_F(ScrollingCaptureEndToEndTest, TheBarsScrollingCaptureStitchesAnotherProgramsPageWhole) {
    // The page's window: 500 x 520 at (200, 100), its first 480 columns the page.
    const QRect window(200, 100, 500, 520);
    const QString truth = home.filePath(QStringLiteral("page.png"));
    ASSERT_NO_FATAL_FAILURE(
        startOtherApp(QStringLiteral(VANTORELL_SCROLL_PAGE_PATH),
                      {truth, QString::number(window.x()), QString::number(window.y()),
                       QString::number(window.width()), QString::number(window.height())}));
    const QImage page = QImage(truth).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());

    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(openScrollingSelection());

    // A 400 x 360 region of the page, away from the scroll bar.
    const QStringList before = dragImages();
    const QRect region(window.x() + 40, window.y() + 60, 400, 360);
    xdotool({QStringLiteral("mousemove"), QString::number(region.left()), QString::number(region.top()),
             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
             QString::number(region.center().x()), QString::number(region.center().y()),
             QStringLiteral("mousemove"), QString::number(region.left() + region.width()),
             QString::number(region.top() + region.height()), QStringLiteral("mouseup"),
             QStringLiteral("1")});

    // It ends by itself at the page's end.
    const QImage stitched = cardImageAfter(before).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(stitched.isNull());
    EXPECT_EQ(stitched.width(), region.width());
    EXPECT_GE(stitched.height(), 3 * region.height()) << "fewer than three frames tall";

    // Row for row the page: no row repeated, none missing, down to the page's end (but for the
    // last notch's few rows, which the capture leaves out when they are too few to place).
    const std::optional<QPoint> place = placeIn(stitched, page);
    ASSERT_TRUE(place) << "the first row is not on the page";
    EXPECT_EQ(*place, QPoint(40, 60));
    ASSERT_LE(place->y() + stitched.height(), page.height());
    int wrongRows = 0;
    for (int y = 0; y < stitched.height(); ++y)
        wrongRows += stitched.copy(0, y, stitched.width(), 1) !=
                     page.copy(place->x(), place->y() + y, stitched.width(), 1);
    EXPECT_EQ(wrongRows, 0);
    const int pageEnd = page.height() - (window.height() - 60 - region.height());
    EXPECT_GE(place->y() + stitched.height(), pageEnd - 3);
    EXPECT_EQ(app.state(), QProcess::Running);
}

// A terminal's scrollback of numbered lines, lines that differ in a few digits, in xterm under
// openbox: the user scrolls back to the top and drags over the text; the stitched image, read back
// with the recogniser the application ships, holds every line once and in order, from the first.
TEST_F(ScrollingCaptureOnDesktopEndToEndTest, AnXtermsNumberedScrollbackComesBackEveryLineOnceInOrder) {
    ASSERT_NO_FATAL_FAILURE(startScrollingOverTheNumbers());

    const QImage stitched = cardImageAfter(before);
    ASSERT_FALSE(stitched.isNull());
    EXPECT_GT(stitched.height(), 2 * region.height()) << "the capture stopped after the first frame";

    // Each line is a number; letters the recogniser takes for look-alike digits are read as those.
    QList<int> numbers;
    QStringList unread;
    for (const RecognizedLine& line : TextRecognizer::recognize(stitched, {}, false)) {
        QString digits = line.text.trimmed();
        for (QChar& c : digits) {
            if (QStringLiteral("lI|!i").contains(c))
                c = QLatin1Char('1');
            else if (QStringLiteral("oOQD").contains(c))
                c = QLatin1Char('0');
            else if (QStringLiteral("sS").contains(c))
                c = QLatin1Char('5');
        }
        bool isNumber = false;
        const int number = digits.toInt(&isNumber);
        if (isNumber)
            numbers << number;
        else if (!digits.isEmpty())
            unread << line.text;
    }
    ASSERT_FALSE(numbers.isEmpty()) << unread.join(QLatin1Char('|')).toStdString();
    // The region starts a little below the window's top.
    EXPECT_LE(numbers.front(), 3);
    EXPECT_GE(numbers.size(), 100) << "the capture ended early";
    QStringList outOfOrder;
    for (qsizetype i = 1; i < numbers.size(); ++i)
        if (numbers[i] != numbers[i - 1] + 1)
            outOfOrder << QStringLiteral("%1 after %2").arg(numbers[i]).arg(numbers[i - 1]);
    EXPECT_TRUE(outOfOrder.isEmpty()) << outOfOrder.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(unread.isEmpty()) << unread.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);
}

// The selection's hint says "ESC to cancel"; once the pill is up the keyboard is with the terminal,
// and Escape still ends the capture: the pill goes and no image comes.
TEST_F(ScrollingCaptureOnDesktopEndToEndTest, EscapeCancelsOnceScrollingHasStarted) {
    ASSERT_NO_FATAL_FAILURE(startScrollingOverTheNumbers());
    ASSERT_TRUE(pollUntil([&] { return pillShown(); })) << "the capture did not start";

    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});

    EXPECT_TRUE(pollUntil([&] { return !pillShown(); })) << "the pill stayed";
    // A capture that went on would hide its pill only to show its image.
    EXPECT_FALSE(pollUntil([&] { return dragImages() != before; }, 5000)) << "an image came all the same";
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
} // namespace vantorell
