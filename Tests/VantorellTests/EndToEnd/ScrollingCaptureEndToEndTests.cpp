// Scrolling capture as the user meets it: the real binary on a private X server, a tall page in
// another program, the quick-capture bar's Scrolling tile and a drag over the page, driven by XTest
// through xdotool; the card's image is held to the page the other program shows.
#include "EndToEnd/EndToEndSupport.h"
#include "TextAccuracy.h"
#include "VantorellCore/Recognition/TextRecognizer.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::end_to_end::Desktop;
using testing::end_to_end::displaySize;
using testing::end_to_end::pollUntil;
using testing::end_to_end::StartSettings;
using testing::end_to_end::waitUntil;

// How long a scrolling capture may take to come back: up to its limit of frames, each taken once
// the page has settled, and their stitch, on a machine that may be busy many times over. Only a
// capture that never ends reaches it.
constexpr qint64 kScrollingCaptureBound = 180000;

// Where the rows of `image` start in `page`: the column and row of its top-left pixel.
std::optional<QPoint> placeIn(const QImage& image, const QImage& page) {
    for (int y = 0; y + image.height() <= page.height(); ++y)
        for (int x = 0; x + image.width() <= page.width(); ++x)
            if (image.copy(0, 0, image.width(), 1) == page.copy(x, y, image.width(), 1))
                return QPoint(x, y);
    return std::nullopt;
}

// The lines of a stitched page of numbers read back with the recogniser the application ships,
// from the top: the numbers, and the lines that are no number.
struct NumberedReading {
    QList<int> numbers;
    QStringList unread;
    // Numbers that do not follow the one before them, as "7 after 5".
    QStringList outOfOrder() const {
        QStringList found;
        for (qsizetype i = 1; i < numbers.size(); ++i)
            if (numbers[i] != numbers[i - 1] + 1)
                found << QStringLiteral("%1 after %2").arg(numbers[i]).arg(numbers[i - 1]);
        return found;
    }
};

// Lines whose box reaches below `bottomRows` rows from the image's end are left to `status`.
NumberedReading readNumberedLines(const QImage& image, int bottomRows = 0, QStringList* status = nullptr) {
    NumberedReading reading;
    for (const RecognizedLine& line : TextRecognizer::recognize(image, {}, false)) {
        if (bottomRows > 0 && line.box.bottom() > image.height() - bottomRows) {
            if (status)
                *status << line.text;
            continue;
        }
        // Each line is a number; letters the recogniser takes for look-alike digits are read as those.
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
            reading.numbers << number;
        else if (!digits.isEmpty())
            reading.unread << line.text;
    }
    return reading;
}

class ScrollingCaptureEndToEndTest : public testing::end_to_end::EndToEndTest {
protected:
    using EndToEndTest::EndToEndTest;

    // Clicks the bar's Scrolling tile once the bar is up, where the application placed it and at
    // the size it gave it (wide fonts widen it), and waits for the live overlay to cover the
    // screen. One click: a second one, sent while a slow overlay is still on its way, would land on
    // the overlay.
    bool openScrollingSelection() {
        std::optional<QRect> bar;
        pollUntil([&] {
            for (const testing::end_to_end::ScreenWindow& window : visibleWindows())
                if (window.frame.height() == QuickCaptureBarWindow::barHeight)
                    bar = screenFrame(window.id);
            return bar.has_value();
        });
        if (!bar)
            return false;
        const QPoint tile = testing::end_to_end::barTileCentre(*bar, QStringLiteral("Scrolling"));
        if (tile.isNull())
            return false;
        clickAt(tile);
        return pollUntil([&] { return fullScreenOverlayShown(); });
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
                      QStringLiteral("-c"),
                      QStringLiteral("seq -w 1 400; printf '\\033]2;numbers-shown\\007'; exec sleep 600")});
        // The title changes once every line is out: output that came after the wheel would take
        // the terminal back to its bottom.
        const auto terminal = waitForWindow(QStringLiteral("^numbers-shown$"));
        const std::optional<QRect> frame = terminal ? screenFrame(terminal->id) : std::nullopt;
        if (!frame)
            return std::nullopt;
        // The terminal as it holds still.
        const auto settled = [&] {
            QImage shown;
            waitUntil(
                [&] {
                    const QImage shot = screenshot().copy(*frame);
                    const bool still = shot == shown;
                    shown = shot;
                    return still;
                },
                60000);
            return shown;
        };
        const QImage bottom = settled();
        // Back to the first line with the wheel; wheel turns the terminal did not take (it may not
        // be taking the pointer's events yet) are made again until the page has moved.
        const QPoint middle = frame->center();
        for (int attempt = 0; attempt < 10; ++attempt) {
            xdotool({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                     QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("120"),
                     QStringLiteral("--delay"), QStringLiteral("5"), QStringLiteral("4")});
            if (settled() != bottom)
                return frame;
        }
        ADD_FAILURE() << "the terminal did not scroll back to its first line";
        return std::nullopt;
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

    // xterm whose wheel scrolls full-screen programs, as desktop terminals' wheels do, 80 columns
    // by `rows` lines, dark on white, running `command` in sh; its frame once the window is up. It
    // stands near the top, so that all of it is on screen under a title bar of any font's height.
    std::optional<QRect> pagerTerminal(const QString& command, int rows = 30) {
        startProgram(QStringLiteral("xterm"),
                     {QStringLiteral("-T"), QStringLiteral("pager"), QStringLiteral("-geometry"),
                      QStringLiteral("80x%1+140+10").arg(rows), QStringLiteral("-xrm"),
                      QStringLiteral("XTerm*alternateScroll: true"), QStringLiteral("-fa"),
                      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("14"),
                      QStringLiteral("-bg"), QStringLiteral("white"), QStringLiteral("-fg"),
                      QStringLiteral("black"), QStringLiteral("-e"), QStringLiteral("sh"),
                      QStringLiteral("-c"), command});
        const auto terminal = waitForWindow(QStringLiteral("^pager$"));
        const std::optional<QRect> frame = terminal ? screenFrame(terminal->id) : std::nullopt;
        if (!frame || !QRect(QPoint(0, 0), displaySize).contains(*frame))
            return std::nullopt;
        // The pager shows its first page once the page is ready (man formats it first, which a
        // busy machine takes seconds to do): the terminal holds text, the same in two looks.
        QImage last;
        const bool shown = waitUntil(
            [&] {
                const QImage now = screenshot().copy(frame->adjusted(2, 2, -2, -2));
                int dark = 0;
                for (int y = 0; y < now.height(); ++y)
                    for (int x = 0; x < now.width(); ++x)
                        dark += qGray(now.pixel(x, y)) < 96;
                const bool settled = dark > 500 && now == last;
                last = now;
                return settled;
            },
            120000);
        if (!shown)
            return std::nullopt;
        return frame;
    }

    // A scrolling capture of the whole terminal, its bottom row with the pager's prompt included,
    // as the user drags over it; the stitched image.
    QImage captureWholeTerminal(const QRect& terminal) {
        [&] {
            ASSERT_NO_FATAL_FAILURE(startApp());
            ASSERT_TRUE(openScrollingSelection());
        }();
        if (::testing::Test::HasFatalFailure())
            return {};
        const QStringList images = dragImages();
        dragArea(terminal.topLeft(), terminal.bottomRight() + QPoint(1, 1));
        return cardImageAfter(images, kScrollingCaptureBound);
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
    const QImage stitched =
        cardImageAfter(before, kScrollingCaptureBound).convertToFormat(QImage::Format_RGB32);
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

    const QImage stitched = cardImageAfter(before, kScrollingCaptureBound);
    ASSERT_FALSE(stitched.isNull());
    EXPECT_GT(stitched.height(), 2 * region.height()) << "the capture stopped after the first frame";

    // The capture ends at its limit of frames, where the region's bottom edge may cut a line: what
    // is left of it is not read.
    const NumberedReading reading = readNumberedLines(stitched, 1);
    ASSERT_FALSE(reading.numbers.isEmpty()) << reading.unread.join(QLatin1Char('|')).toStdString();
    // The region starts at the window's top: the first line is whole.
    EXPECT_EQ(reading.numbers.front(), 1);
    EXPECT_GE(reading.numbers.size(), 100) << "the capture ended early";
    EXPECT_TRUE(reading.outOfOrder().isEmpty())
        << reading.outOfOrder().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(reading.unread.isEmpty()) << reading.unread.join(QLatin1Char('|')).toStdString();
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

// `less` on a file of numbered lines in xterm; the user drags over the whole terminal, its prompt
// row included. The prompt stays where it is as the page scrolls under it, the same (":") or
// showing the lines in view: either way the stitched image, read back, holds every line once and
// in order from the first, and the prompt once at the bottom, as the last frame showed it.
class LessScrollingCaptureEndToEndTest : public ScrollingCaptureOnDesktopEndToEndTest {
protected:
    void expectEveryLineOnceInOrder(const QString& promptOption, bool promptShowsLines) {
        QFile file(home.filePath(QStringLiteral("numbered.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int line = 1; line <= 300; ++line)
            file.write(QStringLiteral("%1\n").arg(line, 3, 10, QLatin1Char('0')).toLatin1());
        file.close();
        constexpr int kRows = 30;
        const std::optional<QRect> terminal =
            pagerTerminal(QStringLiteral("exec less '%1' '%2'").arg(promptOption, file.fileName()), kRows);
        ASSERT_TRUE(terminal.has_value());
        const QImage stitched = captureWholeTerminal(*terminal);
        ASSERT_FALSE(stitched.isNull());
        EXPECT_GT(stitched.height(), 3 * terminal->height()) << "the capture stopped early";

        QStringList status;
        const NumberedReading reading = readNumberedLines(stitched, terminal->height() / kRows, &status);
        ASSERT_FALSE(reading.numbers.isEmpty()) << reading.unread.join(QLatin1Char('|')).toStdString();
        // The region is the whole terminal: the first line is whole.
        EXPECT_EQ(reading.numbers.front(), 1);
        EXPECT_GE(reading.numbers.size(), 100) << "the capture ended early";
        EXPECT_TRUE(reading.outOfOrder().isEmpty())
            << reading.outOfOrder().join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(reading.unread.isEmpty()) << reading.unread.join(QLatin1Char('|')).toStdString();
        // The prompt of the last frame, once.
        if (promptShowsLines) {
            ASSERT_EQ(status.size(), 1) << status.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(status.front().contains(QStringLiteral("-%1").arg(reading.numbers.back())))
                << status.front().toStdString() << " under " << reading.numbers.back();
        }
        EXPECT_EQ(app.state(), QProcess::Running);
    }
};

TEST_F(LessScrollingCaptureEndToEndTest, APromptThatStaysIsKeptOnceUnderEveryLineInOrder) {
    expectEveryLineOnceInOrder(QStringLiteral("-Ps:"), false);
}

TEST_F(LessScrollingCaptureEndToEndTest, APromptThatFollowsTheLinesIsKeptOnceUnderEveryLineInOrder) {
    expectEveryLineOnceInOrder(QStringLiteral("-Pslines %lt-%lb"), true);
}

// A manual page in xterm, its pager's prompt showing the line at the top as it scrolls: the user
// drags over the whole terminal, prompt row included; the stitched image, read back, holds the
// page's lines as `man` prints them, from the first, each once and in order.
TEST_F(ScrollingCaptureOnDesktopEndToEndTest,
       AManualPageWithItsPromptInTheRegionComesBackEveryLineOnceInOrder) {
    constexpr int kRows = 30;
    const std::optional<QRect> terminal = pagerTerminal(QStringLiteral("MANWIDTH=80 exec man bash"), kRows);
    ASSERT_TRUE(terminal.has_value());
    const QImage stitched = captureWholeTerminal(*terminal);
    ASSERT_FALSE(stitched.isNull());
    EXPECT_GT(stitched.height(), 3 * terminal->height()) << "the capture stopped early";

    const auto words = [](const QString& line) { return line.simplified(); };
    QStringList page;
    for (const QString& line :
         QString::fromUtf8(
             run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("MANWIDTH=80 man bash")}))
             .split(QLatin1Char('\n')))
        if (!words(line).isEmpty())
            page << words(line);
    ASSERT_GT(page.size(), 1000);

    // Each piece of text read (the recogniser splits a justified line where its blanks are wide)
    // is looked for in the page's line where the last piece was found and the few after it: a line
    // the recogniser misses leaves a gap of one, a stretch repeated or left out leaves text that is
    // found nowhere near.
    const auto pieceOf = [](const QString& piece, const QString& line) {
        if (testing::characterAccuracy(line, piece) >= 0.75)
            return true;
        for (qsizetype start = 0; start + piece.size() <= line.size(); ++start)
            if (testing::characterAccuracy(line.mid(start, piece.size()), piece) >= 0.8)
                return true;
        return false;
    };
    const int statusRows = terminal->height() / kRows;
    qsizetype last = 0;
    QList<qsizetype> found;
    QStringList notFound;
    for (const RecognizedLine& line : TextRecognizer::recognize(stitched, {}, false)) {
        const QString piece = words(line.text);
        // Too little to tell one line from another.
        if (line.box.bottom() > stitched.height() - statusRows || piece.size() < 6)
            continue;
        std::optional<qsizetype> match;
        for (qsizetype i = last; i < std::min(last + 6, page.size()) && !match; ++i)
            if (pieceOf(piece, page[i]))
                match = i;
        if (match) {
            found << *match;
            last = *match;
        } else {
            notFound << line.text;
        }
    }
    ASSERT_FALSE(found.isEmpty()) << notFound.join(QLatin1Char('|')).toStdString();
    // The region's top edge may cut the first line, and the blank line and heading under it are
    // too short to tell.
    EXPECT_LE(found.front(), 2) << "the page's first lines are not at the top";
    EXPECT_GE(found.size(), 150) << "the capture ended early";
    QStringList gaps;
    for (qsizetype i = 1; i < found.size(); ++i)
        if (found[i] - found[i - 1] > 3)
            gaps << QStringLiteral("%1 lines left out before \"%2\"")
                        .arg(found[i] - found[i - 1] - 1)
                        .arg(page[found[i]]);
    EXPECT_TRUE(gaps.isEmpty()) << gaps.join(QLatin1Char('\n')).toStdString();
    EXPECT_LE(notFound.size(), 3) << notFound.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
} // namespace vantorell
