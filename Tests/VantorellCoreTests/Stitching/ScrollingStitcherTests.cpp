#include "VantorellCore/Stitching/ScrollingStitcher.h"

#include "ScrollingScene.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QPainter>

#include <functional>
#include <optional>
#include <ostream>
#include <vector>

namespace vantorell {

namespace ScrollingStitcher {
void PrintTo(const StitchMetrics& m, std::ostream* os) {
    *os << "(" << m.inputFrameCount << ", " << m.stitchedFrameCount << ", " << m.detectedHeaderHeight << ", "
        << m.detectedFooterHeight << ", " << m.outputWidth << ", " << m.outputHeight << ", "
        << m.unplacedFrameCount << ")";
}
} // namespace ScrollingStitcher

namespace {

using ScrollingStitcher::StitchMetrics;
using testing::firstDifferentRow;
using testing::ScrollingScene;

constexpr int kWidth = 96;
constexpr int kHeight = 400;
constexpr int kHeader = 40;
constexpr int kFooter = 30;
constexpr int kInterior = kHeight - kHeader - kFooter;

// Estimators standing in for the default one, so that a test decides what the stitcher is told.
class FixedEstimator : public TranslationEstimator {
public:
    explicit FixedEstimator(std::optional<double> translation) : translation_(translation) {}

    std::optional<double> verticalTranslation(const QImage& reference, const QImage& moved) const override {
        calls.push_back({reference.copy(), moved.copy()});
        return translation_;
    }

    struct Call {
        QImage reference;
        QImage moved;
    };
    mutable std::vector<Call> calls;

private:
    std::optional<double> translation_;
};

ScrollingStitchError::Kind failureOf(const std::function<void()>& stitch) {
    try {
        stitch();
    } catch (const ScrollingStitchError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "the stitch did not fail";
    return {};
}

class ScrollingStitcherTest : public ::testing::Test {
protected:
    const ScrollingScene scene = ScrollingScene::distinctRows(kWidth, kHeight, kHeader, kFooter, 1400, 7);
};

TEST_F(ScrollingStitcherTest, FailuresCarryTheirMessages) {
    using Kind = ScrollingStitchError::Kind;
    try {
        ScrollingStitcher::stitchWithMetrics({});
        FAIL() << "an empty list was stitched";
    } catch (const ScrollingStitchError& error) {
        EXPECT_EQ(error.kind(), Kind::noFrames);
        EXPECT_EQ(error.message(), "No frames were provided to stitch.");
    }
    EXPECT_EQ(ScrollingStitchError(Kind::failedToCreateOutputContext).message(),
              "Could not allocate graphics context for stitched screenshot.");
    EXPECT_EQ(ScrollingStitchError(Kind::failedToCreateStitchedImage).message(),
              "Failed to finalize stitched image.");

    // Frames without pixels leave nothing to draw.
    EXPECT_EQ(failureOf([] {
                  ScrollingStitcher::stitch({QImage(), QImage()});
              }),
              Kind::failedToCreateOutputContext);
}

TEST_F(ScrollingStitcherTest, AFrameWithoutPartnersComesBackItself) {
    const QImage first = scene.frame(0);
    struct Case {
        const char* name;
        QList<QImage> frames;
        StitchMetrics metrics;
    };
    const Case cases[] = {
        {"one frame", {first}, {1, 1, 0, 0, kWidth, kHeight}},
        {"others of another size",
         {first, scene.frame(150).copy(0, 0, kWidth, kHeight - 1),
          scene.frame(150).scaled(kWidth + 1, kHeight)},
         {3, 1, 0, 0, kWidth, kHeight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ScrollingStitcher::stitchWithMetrics(c.frames);
        EXPECT_EQ(result.metrics, c.metrics);
        EXPECT_EQ(result.image.cacheKey(), first.cacheKey());
    }
}

// Frames cut from the scene at the given page offsets; -1 stands for a frame of another size.
TEST_F(ScrollingStitcherTest, StacksTheRowsEachScrollRevealed) {
    struct Case {
        const char* name;
        std::vector<int> offsets;
        std::int64_t stitched;
        int lastAcceptedOffset;
        bool bands;
    };
    const Case cases[] = {
        {"a step of 4 is stitched", {0, 4}, 2, 4, true},
        {"a step of 3 is skipped", {0, 3}, 1, 0, true},
        {"even steps", {0, 150, 300, 450}, 4, 450, true},
        {"odd steps and one beyond the search's reach", {0, 151, 436, 437, 600}, 4, 600, true},
        {"a skipped frame is not the next reference", {0, 3, 7}, 2, 7, true},
        {"a frame of another size is dropped", {0, -1, 150}, 2, 150, true},
        {"identical frames", {0, 0, 0}, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QImage> frames;
        for (int offset : c.offsets)
            frames.append(offset < 0 ? QImage(kWidth, kHeight / 2, QImage::Format_RGB32)
                                     : scene.frame(offset));

        const auto result = ScrollingStitcher::stitchWithMetrics(frames);

        const StitchMetrics expected{
            std::int64_t(c.offsets.size()), c.stitched, c.bands ? kHeader : 0,
            c.bands ? kFooter : 0,          kWidth,     kHeight + c.lastAcceptedOffset};
        EXPECT_EQ(result.metrics, expected);
        EXPECT_EQ(firstDifferentRow(result.image, scene.expectedStitch(c.lastAcceptedOffset)), -1);
    }
}

TEST_F(ScrollingStitcherTest, FooterComesOnceFromTheLastFrameEvenWhenItWasSkipped) {
    const QImage changedFooter = testing::distinctRowBand(kWidth, kFooter, 99);
    const QList<QImage> frames{scene.frame(0), scene.frame(150), scene.frame(150, changedFooter)};

    const auto result = ScrollingStitcher::stitchWithMetrics(frames);

    EXPECT_EQ(result.metrics, (StitchMetrics{3, 2, kHeader, kFooter, kWidth, kHeight + 150}));
    EXPECT_EQ(firstDifferentRow(result.image, scene.expectedStitch(150, changedFooter)), -1);
}

TEST_F(ScrollingStitcherTest, AFrameOfAnotherPageIsSkipped) {
    ScrollingScene otherPage = scene;
    otherPage.page = testing::distinctRowBand(kWidth, kInterior, 1234);

    const auto result = ScrollingStitcher::stitchWithMetrics({scene.frame(0), otherPage.frame(0)});

    // Nothing in it can be placed: the image ends before it, and says so.
    EXPECT_EQ(result.metrics, (StitchMetrics{2, 1, kHeader, kFooter, kWidth, kHeight, 1}));
    EXPECT_EQ(firstDifferentRow(result.image, scene.frame(0)), -1);
}

TEST_F(ScrollingStitcherTest, FramesOfAnyFormatStitchAlike) {
    const QImage::Format formats[] = {QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_RGBA8888};
    for (const QImage::Format format : formats) {
        SCOPED_TRACE(format);
        QImage first = scene.frame(0).convertToFormat(format);
        first.setColorSpace(QColorSpace::DisplayP3);
        const QList<QImage> frames{first, scene.frame(151).convertToFormat(format)};

        const auto result = ScrollingStitcher::stitchWithMetrics(frames);

        EXPECT_EQ(result.metrics, (StitchMetrics{2, 2, kHeader, kFooter, kWidth, kHeight + 151}));
        EXPECT_EQ(firstDifferentRow(result.image, scene.expectedStitch(151)), -1);
        EXPECT_EQ(result.image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    }
}

TEST_F(ScrollingStitcherTest, CapturesWithoutAnAlphaByteComeOutOpaque) {
    // An X server's 24-bit pixels leave the fourth byte of an RGB32 image 0: the stitch is opaque
    // all the same, as the frames were.
    const auto cleared = [](QImage frame) {
        for (int y = 0; y < frame.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
            for (int x = 0; x < frame.width(); ++x)
                row[x] &= 0x00ffffffu;
        }
        return frame;
    };
    const QList<QImage> frames{cleared(scene.frame(0)), cleared(scene.frame(151))};

    const QImage output = ScrollingStitcher::stitch(frames);

    EXPECT_EQ(firstDifferentRow(output, scene.expectedStitch(151)), -1);
    int seeThrough = 0;
    for (int y = 0; y < output.height(); ++y)
        for (int x = 0; x < output.width(); ++x)
            seeThrough += qAlpha(output.pixel(x, y)) != 255;
    EXPECT_EQ(seeThrough, 0);
}

// Outputs of many megabytes live in memory of their own: they must hold every row and stay
// usable, writable and copyable after the frames are gone.
TEST(ScrollingStitcherLargeOutputTest, HoldsEveryRowAndOutlivesTheFrames) {
    const auto scene = ScrollingScene::distinctRows(2048, 1024, kHeader, kFooter, 1400, 17);
    QImage output = ScrollingStitcher::stitch({scene.frame(0), scene.frame(300)});

    EXPECT_EQ(firstDifferentRow(output, scene.expectedStitch(300)), -1);
    const QImage kept = output;
    output.fill(Qt::black);
    EXPECT_EQ(firstDifferentRow(kept, scene.expectedStitch(300)), -1);
    EXPECT_EQ(output.pixel(2047, output.height() - 1), qRgb(0, 0, 0));
}

TEST(ScrollingStitcherBandsTest, BandsAreAtLeastEightRowsAndWithinTheirLimits) {
    struct Case {
        int height;
        int headerRows;
        int footerRows;
        std::int64_t header;
        std::int64_t footer;
    };
    const Case cases[] = {
        {400, 7, 7, 0, 0},     {400, 8, 8, 8, 8},  {400, 120, 100, 96, 72}, // limits ⌊0.24·H⌋ and ⌊0.18·H⌋
        {100, 40, 30, 24, 18}, {40, 12, 12, 9, 0}, // ⌊0.24·40⌋ = 9; ⌊0.18·40⌋ = 7 is under the floor
        {39, 12, 12, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.height << " rows, bands " << c.headerRows << "/" << c.footerRows);
        const auto scene = ScrollingScene::distinctRows(kWidth, c.height, c.headerRows, c.footerRows, 600, 3);
        const auto result = ScrollingStitcher::stitchWithMetrics({scene.frame(0), scene.frame(6)});
        EXPECT_EQ(result.metrics.detectedHeaderHeight, c.header);
        EXPECT_EQ(result.metrics.detectedFooterHeight, c.footer);
    }
}

// Without bands the whole frame is the interior: below 32 rows only a verified estimate places a
// frame, and below 16 rows nothing can.
TEST(ScrollingStitcherSmallFramesTest, ShortInteriorsNeedAVerifiedEstimate) {
    struct Case {
        int height;
        std::optional<double> estimate;
        bool stitched;
    };
    const Case cases[] = {
        {31, std::nullopt, false}, {31, -4.0, true},  {32, std::nullopt, true},
        {16, -4.0, true},          {15, -4.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.height << " rows, estimate " << c.estimate.value_or(0));
        const auto scene = ScrollingScene::distinctRows(kWidth, c.height, 0, 0, 200, 11);
        const FixedEstimator estimator(c.estimate);

        const auto result = ScrollingStitcher::stitchWithMetrics({scene.frame(0), scene.frame(4)}, estimator);

        const int lastAccepted = c.stitched ? 4 : 0;
        EXPECT_EQ(result.metrics,
                  (StitchMetrics{2, c.stitched ? 2 : 1, 0, 0, kWidth, c.height + lastAccepted}));
        EXPECT_EQ(firstDifferentRow(result.image, scene.expectedStitch(lastAccepted)), -1);
    }
}

// An estimate is only a first guess: the search over every shift has the last word.
TEST_F(ScrollingStitcherTest, EstimatesAreVerifiedInBothSignsBeforeTheSearch) {
    struct Case {
        const char* name;
        int step;
        std::optional<double> estimate;
        bool stitched;
    };
    const Case cases[] = {
        {"content moving up", 151, -151.0, true},
        {"the other sign", 151, 151.0, true},
        {"halves round away from zero", 151, -150.5, true},
        {"a wrong estimate is not trusted: the search finds the step", 151, -150.4, true},
        {"a wrong estimate falls to the search", 150, -157.0, true},
        {"no estimate falls to the search", 150, std::nullopt, true},
        {"an estimate under 4 rows is not used", 3, -3.0, false},
        {"no estimate and an odd step", 151, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedEstimator estimator(c.estimate);

        const auto result =
            ScrollingStitcher::stitchWithMetrics({scene.frame(0), scene.frame(c.step)}, estimator);

        const int lastAccepted = c.stitched ? c.step : 0;
        EXPECT_EQ(result.metrics.stitchedFrameCount, c.stitched ? 2 : 1);
        EXPECT_EQ(firstDifferentRow(result.image, scene.expectedStitch(lastAccepted)), -1);
    }
}

TEST_F(ScrollingStitcherTest, EstimatorSeesOnlyTheInteriorsOfFramesThatDiffer) {
    const FixedEstimator estimator(std::nullopt);
    ScrollingStitcher::stitchWithMetrics(
        {scene.frame(0), scene.frame(150), scene.frame(150), scene.frame(300)}, estimator);

    ASSERT_EQ(estimator.calls.size(), 2u);
    const QRect interior(0, kHeader, kWidth, kInterior);
    EXPECT_EQ(firstDifferentRow(estimator.calls[0].reference, scene.frame(0).copy(interior)), -1);
    EXPECT_EQ(firstDifferentRow(estimator.calls[0].moved, scene.frame(150).copy(interior)), -1);
    EXPECT_EQ(firstDifferentRow(estimator.calls[1].reference, scene.frame(150).copy(interior)), -1);
    EXPECT_EQ(firstDifferentRow(estimator.calls[1].moved, scene.frame(300).copy(interior)), -1);
}

TEST(ScrollingStitcherPageTest, ReproducesAScrolledDocument) {
    const auto scene = ScrollingScene::textPage(320, 360, 36, 24, 2000, 5);
    const std::vector<int> offsets{0, 97, 217, 278, 428, 461, 700, 700, 913};
    QList<QImage> clean;
    QList<QImage> noisy;
    for (int offset : offsets) {
        clean.append(scene.frame(offset));
        noisy.append(testing::withNoise(scene.frame(offset), std::uint32_t(noisy.size())));
    }
    // The second frame at 700 shows nothing new.
    const std::int64_t stitched = std::int64_t(offsets.size()) - 1;
    const QImage expected = scene.expectedStitch(offsets.back());

    const auto result = ScrollingStitcher::stitchWithMetrics(clean);
    EXPECT_EQ(result.metrics.stitchedFrameCount, stitched);
    EXPECT_GE(result.metrics.detectedHeaderHeight, 36);
    EXPECT_GE(result.metrics.detectedFooterHeight, 24);
    EXPECT_EQ(firstDifferentRow(result.image, expected), -1);

    const auto noisyResult = ScrollingStitcher::stitchWithMetrics(noisy);
    EXPECT_EQ(noisyResult.metrics.stitchedFrameCount, stitched);
    ASSERT_EQ(noisyResult.image.size(), expected.size());
    EXPECT_LE(testing::largestChannelDifference(noisyResult.image, expected), 1);
}

// Frames of `scene` after steps of whole lines, as terminals and text views scroll.
QList<QImage> framesAfterSteps(const ScrollingScene& scene, const std::vector<int>& stepsInLines,
                               int& lastOffset) {
    QList<QImage> frames{scene.frame(0)};
    lastOffset = 0;
    for (const int lines : stepsInLines) {
        lastOffset += lines * scene.lineHeight;
        frames.append(scene.frame(lastOffset));
    }
    return frames;
}

// Pages of real text, where lines look alike to anything that samples them.
TEST(ScrollingStitcherTextTest, PagesOfTextKeepEveryLineOnceAndInOrder) {
    const std::vector<int> steps{5, 10, 13, 7, 20, 25, 1, 11};
    for (const ScrollingScene::Named& c : ScrollingScene::textPages(300)) {
        SCOPED_TRACE(c.name);
        int lastOffset = 0;
        const QList<QImage> frames = framesAfterSteps(c.scene, steps, lastOffset);

        const auto result = ScrollingStitcher::stitchWithMetrics(frames);

        EXPECT_EQ(c.scene.shareOfLinesKept(result.image, lastOffset), 1.0);
        EXPECT_EQ(firstDifferentRow(result.image, c.scene.expectedStitch(lastOffset)), -1);
        EXPECT_EQ(result.metrics.stitchedFrameCount, frames.size());
        EXPECT_EQ(result.metrics.unplacedFrameCount, 0);
    }
}

// Where a step cannot be told from another, the frame is left out and counted instead of being
// stacked at a guess; a later frame that can be placed still is.
TEST(ScrollingStitcherTextTest, AStepThatCannotBeToldIsLeftOutAndCounted) {
    const auto numbered =
        ScrollingScene::textLines(300, 400, 0, ScrollingScene::numberedLines(2690, 300), true, 15);
    QStringList twoKinds;
    for (int i = 0; i < 150; ++i)
        twoKinds << QStringLiteral("ok  ready") << QStringLiteral("ok  waiting");
    const auto alike = ScrollingScene::textLines(300, 400, 0, twoKinds, true, 15);
    struct Case {
        const char* name;
        const ScrollingScene& scene;
        std::vector<int> offsetsInLines;
        std::int64_t stitched;
        std::int64_t unplaced;
        int lastPlacedLine;
    };
    const Case cases[] = {
        {"two lines over and over", alike, {0, 5}, 1, 1, 0},
        {"a jump past the frame", numbered, {0, 40}, 1, 1, 0},
        {"a jump, then a step from the last placed frame", numbered, {0, 40, 20}, 2, 0, 20},
        {"placed, then a jump at the end", numbered, {0, 10, 60}, 2, 1, 10},
        {"then only a caret changed", numbered, {0, 10, -10}, 2, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QImage> frames;
        for (const int line : c.offsetsInLines) {
            // A negative line: the frame at that line with a caret drawn on it.
            QImage frame = c.scene.frame(std::abs(line) * c.scene.lineHeight);
            if (line < 0)
                QPainter(&frame).fillRect(QRect(40, 6 * c.scene.lineHeight + 1, 8, 13), Qt::black);
            frames.append(frame);
        }

        const auto result = ScrollingStitcher::stitchWithMetrics(frames);

        EXPECT_EQ(result.metrics.stitchedFrameCount, c.stitched);
        EXPECT_EQ(result.metrics.unplacedFrameCount, c.unplaced);
        EXPECT_EQ(
            firstDifferentRow(result.image, c.scene.expectedStitch(c.lastPlacedLine * c.scene.lineHeight)),
            -1);
    }
}

// A pager's status row under its text, or a title over it, inside the region: one row of text at
// an edge that stays as it is or changes with every step (the line number, a clock). It is left
// out of the matching: every line of the page comes once and in order, the title once from the
// first frame at the top and the status row once from the last frame at the bottom.
TEST(ScrollingStitcherTextTest, AStatusRowAtAnEdgeIsKeptOnceAndTheLinesBetweenInOrder) {
    struct Case {
        const char* name;
        bool prose;
        // {line}: the first line the frame shows; {frame}: the frame's index. Empty: no such row.
        QString title;
        QString status;
        bool reverse;
    };
    const Case cases[] = {
        {"a prompt that stays", false, {}, QStringLiteral(":"), false},
        {"a prompt with the line number", false, {}, QStringLiteral("lines {line}-/300 (press h)"), true},
        {"a manual page's prompt over prose",
         true,
         {},
         QStringLiteral("Manual page bash(1) line {line} (press h for help or q to quit)"),
         true},
        {"a clock in the title", false, QStringLiteral("Build log  12:00:0{frame}"), {}, false},
        {"a clock in the title and a prompt with the line number", true,
         QStringLiteral("Build log  12:00:0{frame}"), QStringLiteral("line {line}"), true},
    };
    const std::vector<int> steps{5, 10, 13, 7, 20, 1, 11};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int lineHeight = c.prose ? 18 : 15;
        ScrollingScene scene =
            c.prose ? ScrollingScene::textLines(500, 500, c.title.isEmpty() ? 0 : lineHeight,
                                                ScrollingScene::proseLines(300, 4), false, lineHeight)
                    : ScrollingScene::textLines(598, 400, c.title.isEmpty() ? 0 : lineHeight,
                                                ScrollingScene::numberedLines(2690, 300), true, lineHeight);
        const auto row = [&](const QString& pattern, int frame, int offset) {
            QString text = pattern;
            text.replace(QStringLiteral("{line}"), QString::number(offset / lineHeight + 1));
            text.replace(QStringLiteral("{frame}"), QString::number(frame));
            return pattern.isEmpty() ? QImage(scene.width(), 0, QImage::Format_RGB32)
                                     : ScrollingScene::statusRow(scene.width(), lineHeight, text, c.reverse);
        };
        scene.header = row(c.title, 0, 0);
        scene.footer = row(c.status, 0, 0);
        QList<QImage> frames{scene.frame(0)};
        int lastOffset = 0;
        for (const int lines : steps) {
            lastOffset += lines * lineHeight;
            frames.append(scene.frame(lastOffset, row(c.status, int(frames.size()), lastOffset),
                                      row(c.title, int(frames.size()), lastOffset)));
        }
        const QImage lastStatus = row(c.status, int(frames.size()) - 1, lastOffset);

        const auto result = ScrollingStitcher::stitchWithMetrics(frames);

        EXPECT_EQ(result.metrics.stitchedFrameCount, frames.size());
        EXPECT_EQ(result.metrics.unplacedFrameCount, 0);
        EXPECT_EQ(scene.shareOfLinesKept(result.image, lastOffset), 1.0);
        EXPECT_EQ(firstDifferentRow(result.image, scene.expectedStitch(lastOffset, lastStatus)), -1);
        EXPECT_GE(result.metrics.detectedHeaderHeight, scene.header.height());
        EXPECT_GE(result.metrics.detectedFooterHeight, scene.footer.height());
    }
}

// A terminal redrawing its pager's prompt clips the line over it where the line's glyphs reach
// down to the prompt, once the prompt has grown a digit: from the second frame on, the row over
// the prompt no longer shows what it shows once scrolled up. That row belongs with the prompt, and
// every frame is still placed.
TEST(ScrollingStitcherTextTest, ARowOverThePromptThatChangesLaterJoinsItsBand) {
    constexpr int lineHeight = 15;
    ScrollingScene scene =
        ScrollingScene::textLines(598, 400, 0, ScrollingScene::numberedLines(2690, 300), true, lineHeight);
    const auto prompt = [&](int offset) {
        return ScrollingScene::statusRow(
            scene.width(), lineHeight, QStringLiteral("lines %1-/300 (press h)").arg(offset / lineHeight + 1),
            true);
    };
    scene.footer = prompt(0);
    QList<QImage> frames{scene.frame(0)};
    int lastOffset = 0;
    for (const int lines : {10, 12, 9, 14, 11}) {
        lastOffset += lines * lineHeight;
        QImage frame = scene.frame(lastOffset, prompt(lastOffset));
        const int overPrompt = frame.height() - scene.footer.height() - 1;
        for (int x = 0; x < frame.width(); x += 3)
            frame.setPixel(x, overPrompt, qRgb(90, 90, 90));
        frames.append(frame);
    }

    const auto result = ScrollingStitcher::stitchWithMetrics(frames);

    EXPECT_EQ(result.metrics.stitchedFrameCount, frames.size());
    EXPECT_EQ(result.metrics.unplacedFrameCount, 0);
    EXPECT_EQ(result.image.height(), frames.front().height() + lastOffset);
    EXPECT_GT(result.metrics.detectedFooterHeight, scene.footer.height());
}

// A region that takes in the page's scroll bar: its thumb moves down as the page moves up, so the
// bar's columns never agree at the page's shift and may hold more differing pixels than a digit
// that tells two numbered lines apart; the page's lines are placed all the same.
TEST(ScrollingStitcherTextTest, AScrollBarInTheRegionDoesNotHideTheShift) {
    constexpr int kBar = 14;
    for (const bool numbered : {true, false}) {
        SCOPED_TRACE(numbered ? "numbered lines" : "prose");
        const auto scene =
            numbered
                ? ScrollingScene::textLines(300, 400, 0, ScrollingScene::numberedLines(2690, 300), true, 15)
                : ScrollingScene::textLines(500, 500, 0, ScrollingScene::proseLines(300, 6), false, 18);
        const int pageRows = scene.page.height();
        const auto withBar = [&](int offset) {
            QImage frame = scene.frame(offset);
            QPainter painter(&frame);
            const int x = frame.width() - kBar;
            painter.fillRect(x, 0, kBar, frame.height(), qRgb(230, 230, 230));
            const int thumb = frame.height() * frame.height() / pageRows;
            painter.fillRect(x + 2, offset * frame.height() / pageRows, kBar - 4, thumb, qRgb(120, 120, 120));
            return frame;
        };
        QList<QImage> frames;
        int offset = 0;
        for (const int lines : {0, 7, 12, 5, 20, 9}) {
            offset += lines * scene.lineHeight;
            frames.append(withBar(offset));
        }

        const auto result = ScrollingStitcher::stitchWithMetrics(frames);

        EXPECT_EQ(result.metrics.stitchedFrameCount, frames.size());
        EXPECT_EQ(result.metrics.unplacedFrameCount, 0);
        const QRect page(0, 0, scene.width() - kBar, scene.height + offset);
        EXPECT_EQ(firstDifferentRow(result.image.copy(page), scene.expectedStitch(offset).copy(page)), -1);
    }
}

// What does not scroll with the page may change in a few columns of its margin, on some frames
// only: a caret that blinks, a clock that starts ticking part-way, marks all across the margin. Such
// columns are told from the page's by every pixel of them, not only where the frames are sampled
// (every ninth column at this width), and the page may show nothing at all in the sampled columns.
TEST(ScrollingStitcherTextTest, ColumnsThatChangeBesideThePageLeaveItsShiftAlone) {
    constexpr int kLine = 15;
    const auto numbered =
        ScrollingScene::textLines(598, 400, 0, ScrollingScene::numberedLines(2690, 300), true, kLine);
    ASSERT_EQ(598 / 64, 9);
    ScrollingScene betweenSamples = numbered;
    for (int y = 0; y < betweenSamples.page.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(betweenSamples.page.scanLine(y));
        for (int x = 0; x < betweenSamples.width(); x += 9)
            row[x] = qRgb(255, 255, 255);
    }
    std::vector<QRect> acrossTheMargin;
    for (int k = 0; k < 12; ++k)
        acrossTheMargin.push_back(QRect(100 + 40 * k, 10 + 15 * k, 3, 10));
    struct Case {
        const char* name;
        const ScrollingScene& scene;
        std::vector<QRect> marks;
        // Marks are drawn on the frames from this one on, in a colour of each frame's own; on
        // every other frame only when `blinking`.
        int fromFrame;
        bool blinking;
    };
    const Case cases[] = {
        {"a caret that blinks between the sampled columns",
         numbered,
         {QRect(301, 6 * kLine + 1, 2, 13)},
         1,
         true},
        {"a clock that starts ticking part-way, wider than a cache line",
         numbered,
         {QRect(200, 30, 40, 16)},
         3,
         false},
        {"marks changing all across the margin", numbered, acrossTheMargin, 1, false},
        {"a page drawn only between the sampled columns", betweenSamples, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QImage> frames;
        int offset = 0;
        for (const int lines : {0, 7, 12, 5, 10, 9}) {
            offset += lines * kLine;
            QImage frame = c.scene.frame(offset);
            const int index = int(frames.size());
            if (index >= c.fromFrame && (!c.blinking || index % 2 == 1)) {
                QPainter painter(&frame);
                for (const QRect& mark : c.marks)
                    painter.fillRect(mark, qRgb(40 * index % 256, 200 - 30 * index, 90));
            }
            frames.append(frame);
        }

        const auto result = ScrollingStitcher::stitchWithMetrics(frames);

        EXPECT_EQ(result.metrics.stitchedFrameCount, frames.size());
        EXPECT_EQ(result.metrics.unplacedFrameCount, 0);
        // The marks come with whichever frame gave their rows: their columns are left out.
        const auto withoutMarks = [&](QImage image) {
            QPainter painter(&image);
            for (const QRect& mark : c.marks)
                painter.fillRect(mark.x(), 0, mark.width(), image.height(), Qt::black);
            painter.end();
            return image;
        };
        EXPECT_EQ(firstDifferentRow(withoutMarks(result.image), withoutMarks(c.scene.expectedStitch(offset))),
                  -1);
    }
}

} // namespace
} // namespace vantorell
