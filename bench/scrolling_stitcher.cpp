// Stitches frames of 1200×1600 cut from a document page under a fixed toolbar and status bar, at
// 6, 11, 22 and 44 frames (or the counts given), once as captured and once with ±1 noise on a
// quarter of the colour bytes. Each run stitches once into fresh memory, as one capture does, and
// takes turns with a cold fill: a fresh allocation of the output's size written once, the least any
// stitch must pay to lay out its output. Prints the median wall and CPU time of both, the stitch
// over the cold fill, and whether the output reproduces the page. Then stitches pages of real text
// (a terminal's numbered lines at three widths, prose, prose under a toolbar) scrolled by whole
// lines and prints the share of their lines the output keeps, once each and in order.
//
//   bench_scrolling_stitcher [frame counts...]     (default 6 11 22 44)

#include "VantorellCore/Stitching/ScrollingStitcher.h"
#include "VantorellCore/Support/ImageAllocation.h"

#include "ScrollingScene.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <vector>

using namespace vantorell;

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 1600;
constexpr int kHeaderRows = 88;
constexpr int kFooterRows = 44;
constexpr int kTextPageFrames = 22;
constexpr int kRuns = 7;

// The page's rows between one frame and the next: steps of a mouse wheel held down.
std::vector<int> frameOffsets(int frameCount) {
    std::mt19937 random(2026);
    std::vector<int> offsets{0};
    for (int i = 1; i < frameCount; ++i)
        offsets.push_back(offsets.back() + std::uniform_int_distribution<int>(560, 980)(random));
    return offsets;
}

struct Times {
    double wall = 0;
    double cpu = 0;
};

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

template <typename Work> Times timed(Work work) {
    const double cpuBefore = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            threadCpuSeconds() - cpuBefore};
}

Times median(std::vector<Times> times) {
    const auto middle = [&](auto field) {
        std::vector<double> values;
        for (const Times& t : times)
            values.push_back(t.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {middle(&Times::wall), middle(&Times::cpu)};
}

// The floor of laying out an output: memory the process never touched before, mapped and written
// once, as the first write to a new image is. Unmapped outside the clock.
Times coldFill(std::size_t bytes) {
    void* memory = nullptr;
    const Times times = timed([&] {
        memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            std::abort();
        std::memset(memory, 0x5a, bytes);
    });
    munmap(memory, bytes);
    return times;
}

void report(int frameCount, const char* name, const QList<QImage>& frames, const QImage& expected) {
    ScrollingStitcher::StitchResult result;
    std::vector<Times> stitches;
    std::vector<Times> fills;
    for (int run = 0; run < kRuns; ++run) {
        // Nothing of an earlier run's output is left to reuse, and its release is not timed.
        result = {};
        ImageAllocation::releaseCachedMemory();
        stitches.push_back(timed([&] { result = ScrollingStitcher::stitchWithMetrics(frames); }));
        fills.push_back(coldFill(std::size_t(result.image.sizeInBytes())));
    }
    const Times stitch = median(stitches);
    const Times fill = median(fills);
    const auto& m = result.metrics;
    const int difference = result.image.size() == expected.size()
                               ? testing::largestChannelDifference(result.image, expected)
                               : 256;
    std::printf("%6d  %-10s %9.1f %9.1f %8.2f  %6dx%-6d %9.1f %9.1f %8.2fx %8.2fx  %s\n", frameCount, name,
                stitch.wall * 1e3, stitch.cpu * 1e3, stitch.wall * 1e3 / (frameCount - 1),
                result.image.width(), result.image.height(), fill.wall * 1e3, fill.cpu * 1e3,
                stitch.wall / fill.wall, stitch.cpu / fill.cpu,
                difference == 0 ? "exactly" : (difference <= 1 ? "within the noise" : "NO"));
    if (m.stitchedFrameCount != frameCount || m.detectedHeaderHeight != kHeaderRows ||
        m.detectedFooterHeight != kFooterRows)
        std::printf("        metrics (%lld, %lld, %lld, %lld, %lld, %lld), page %d rows\n",
                    static_cast<long long>(m.inputFrameCount), static_cast<long long>(m.stitchedFrameCount),
                    static_cast<long long>(m.detectedHeaderHeight),
                    static_cast<long long>(m.detectedFooterHeight), static_cast<long long>(m.outputWidth),
                    static_cast<long long>(m.outputHeight), expected.height());
    std::fflush(stdout);
}

void reportTextPages() {
    using testing::ScrollingScene;
    // Steps of whole lines, as terminals and text views scroll, each shorter than the frame.
    std::mt19937 random(37);
    std::printf("\ntext pages, %d frames each, steps of 1 to 25 lines: share of lines kept\n",
                kTextPageFrames);
    for (const ScrollingScene::Named& page : ScrollingScene::textPages(400)) {
        QList<QImage> frames{page.scene.frame(0)};
        int offset = 0;
        const int maxStep = std::min(25, page.scene.interiorRows() / page.scene.lineHeight - 1);
        for (int i = 1; i < kTextPageFrames; ++i) {
            offset += std::uniform_int_distribution<int>(1, maxStep)(random) * page.scene.lineHeight;
            frames.append(page.scene.frame(offset));
        }
        const auto result = ScrollingStitcher::stitchWithMetrics(frames);
        std::printf("  %-26s %6.1f %%  (stitched %lld of %d frames, %lld left out at the end)\n", page.name,
                    100.0 * page.scene.shareOfLinesKept(result.image, offset),
                    static_cast<long long>(result.metrics.stitchedFrameCount), kTextPageFrames,
                    static_cast<long long>(result.metrics.unplacedFrameCount));
    }
}

} // namespace

int main(int argc, char** argv) {
    // The text pages are drawn with real fonts, which need an application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Left to itself, the allocator raises the size from which a block gets memory of its own to
    // 32 MB once a block that large is freed; from the second run on, an output below that size
    // would then be laid into memory an earlier run had already touched, which no cold fill can
    // match. Fixed, every output comes in fresh memory, as the fill's does.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(2, std::atoi(argv[i])));
    if (counts.empty())
        counts = {6, 11, 22, 44};

    std::printf("frames of %dx%d, steps of 560 to 980 rows; %u hardware threads (the stitch uses one)\n",
                kWidth, kHeight, std::thread::hardware_concurrency());
    std::printf("median of %d runs, each stitch into fresh memory, run by run beside a cold fill: a fresh\n"
                "allocation of the output's size written once (the floor of laying out the output)\n",
                kRuns);
    std::printf("%6s  %-10s %9s %9s %8s  %-13s %9s %9s %9s %9s  %s\n", "frames", "frames are", "stitch ms",
                "cpu ms", "ms/step", "output", "fill ms", "cpu ms", "wall/fill", "cpu/fill", "output = page");
    for (const int count : counts) {
        const std::vector<int> offsets = frameOffsets(count);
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
        report(count, "captured", clean, expected);
        report(count, "+-1 noise", noisy, expected);
    }
    reportTextPages();
    return 0;
}
