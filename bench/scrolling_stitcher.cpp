// Stitches 22 frames of 1200×1600 cut from a document page under a fixed toolbar and status bar,
// once as captured and once with ±1 noise on a quarter of the colour bytes, and prints the median
// time, the cost per frame pair against the floor of converting each frame once, the stitch beside
// a plain fill of an output of the same size from the same allocator (and beside both floors
// together), and whether the output reproduces the page. Then stitches pages of real text (a
// terminal's numbered lines at three widths, prose, prose under a toolbar) scrolled by whole lines
// and prints the share of their lines the output keeps, once each and in order.

#include "VantorellCore/Stitching/ScrollingStitcher.h"
#include "VantorellCore/Support/ImageAllocation.h"

#include "ScrollingScene.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

using namespace vantorell;

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 1600;
constexpr int kHeaderRows = 88;
constexpr int kFooterRows = 44;
constexpr int kFrameCount = 22;
constexpr int kRuns = 7;

// The page's rows between one frame and the next: steps of a mouse wheel held down.
std::vector<int> frameOffsets(std::mt19937& random) {
    std::vector<int> offsets{0};
    for (int i = 1; i < kFrameCount; ++i)
        offsets.push_back(offsets.back() + std::uniform_int_distribution<int>(560, 980)(random));
    return offsets;
}

template <typename Work> double medianSeconds(Work work) {
    std::vector<double> seconds;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

void report(const char* name, const QList<QImage>& frames, const QImage& expected) {
    ScrollingStitcher::StitchResult result;
    const double seconds = medianSeconds([&] { result = ScrollingStitcher::stitchWithMetrics(frames); });
    const auto convertFrames = [&] {
        for (const QImage& frame : frames) {
            const QImage converted = frame.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
            if (converted.isNull())
                std::abort();
        }
    };
    // Every row of the output is written once, whatever the stitch found: the same size, format
    // and memory as the stitch's own output.
    const auto fillOutput = [&] {
        QImage output =
            ImageAllocation::allocate(result.image.width(), result.image.height(), result.image.format());
        if (output.isNull())
            std::abort();
        output.fill(0);
    };
    const double floor = medianSeconds(convertFrames);
    const double fill = medianSeconds(fillOutput);
    const double floorWithFill = medianSeconds([&] {
        convertFrames();
        fillOutput();
    });
    const double plainOutput = medianSeconds([&] {
        QImage output(result.image.size(), QImage::Format_ARGB32_Premultiplied);
        output.fill(0);
    });
    const auto& m = result.metrics;
    const int difference = result.image.size() == expected.size()
                               ? testing::largestChannelDifference(result.image, expected)
                               : 256;
    std::printf("%s\n", name);
    std::printf("  median stitch          %8.1f ms (%d runs)\n", seconds * 1e3, kRuns);
    std::printf("  per frame pair         %8.2f ms\n", seconds * 1e3 / (kFrameCount - 1));
    std::printf("  floor: convert a frame %8.2f ms (all %d frames: %.1f ms)\n", floor * 1e3 / kFrameCount,
                kFrameCount, floor * 1e3);
    std::printf("  plain fill of the output %8.1f ms (%dx%d, the stitch's allocator); stitch / fill %.2fx\n",
                fill * 1e3, result.image.width(), result.image.height(), seconds / fill);
    std::printf("  floor with the fill    %8.1f ms (every frame converted, the output filled); stitch / "
                "that %.2fx\n",
                floorWithFill * 1e3, seconds / floorWithFill);
    std::printf("  plain QImage of the output size (fresh memory), filled once: %.1f ms\n",
                plainOutput * 1e3);
    std::printf("  metrics                (%lld, %lld, %lld, %lld, %lld, %lld), page %d rows\n",
                static_cast<long long>(m.inputFrameCount), static_cast<long long>(m.stitchedFrameCount),
                static_cast<long long>(m.detectedHeaderHeight),
                static_cast<long long>(m.detectedFooterHeight), static_cast<long long>(m.outputWidth),
                static_cast<long long>(m.outputHeight), expected.height());
    std::printf("  output matches page    %s (largest channel difference %s)\n",
                difference == 0 ? "exactly" : (difference <= 1 ? "within the noise" : "NO"),
                difference > 255 ? "n/a, sizes differ" : std::to_string(difference).c_str());
}

void reportTextPages() {
    using testing::ScrollingScene;
    // Steps of whole lines, as terminals and text views scroll, each shorter than the frame.
    std::mt19937 random(37);
    std::printf("text pages, %d frames each, steps of 1 to 25 lines: share of lines kept\n", kFrameCount);
    for (const ScrollingScene::Named& page : ScrollingScene::textPages(400)) {
        QList<QImage> frames{page.scene.frame(0)};
        int offset = 0;
        const int maxStep = std::min(25, page.scene.interiorRows() / page.scene.lineHeight - 1);
        for (int i = 1; i < kFrameCount; ++i) {
            offset += std::uniform_int_distribution<int>(1, maxStep)(random) * page.scene.lineHeight;
            frames.append(page.scene.frame(offset));
        }
        const auto result = ScrollingStitcher::stitchWithMetrics(frames);
        std::printf("  %-26s %6.1f %%  (stitched %lld of %d frames, %lld left out at the end)\n", page.name,
                    100.0 * page.scene.shareOfLinesKept(result.image, offset),
                    static_cast<long long>(result.metrics.stitchedFrameCount), kFrameCount,
                    static_cast<long long>(result.metrics.unplacedFrameCount));
    }
}

} // namespace

int main(int argc, char** argv) {
    // The text pages are drawn with real fonts, which need an application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::mt19937 random(2026);
    const std::vector<int> offsets = frameOffsets(random);
    const int interiorRows = kHeight - kHeaderRows - kFooterRows;
    const testing::ScrollingScene scene = testing::ScrollingScene::textPage(
        kWidth, kHeight, kHeaderRows, kFooterRows, offsets.back() + interiorRows, 2026);
    const QImage expected = scene.expectedStitch(offsets.back());
    QList<QImage> clean;
    QList<QImage> noisy;
    for (int offset : offsets) {
        clean.append(scene.frame(offset));
        noisy.append(testing::withNoise(clean.back(), std::uint32_t(7 + offset)));
    }
    std::printf("%d frames of %dx%d, %u hardware threads (the stitch uses one)\n", kFrameCount, kWidth,
                kHeight, std::thread::hardware_concurrency());
    report("as captured", clean, expected);
    report("with +-1 noise on a quarter of the colour bytes", noisy, expected);
    reportTextPages();
    return 0;
}
