// Stitches 22 frames of 1200×1600 cut from a document page under a fixed toolbar and status bar,
// once as captured and once with ±1 noise on a quarter of the colour bytes, and prints the median
// time, the cost per frame pair against the floor of converting each frame once, and whether the
// output reproduces the page.

#include "VantorellCore/Stitching/ScrollingStitcher.h"

#include <QImage>
#include <QPainter>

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

struct Scene {
    QImage header;
    QImage page;
    QImage footer;
    std::vector<int> offsets;

    int interiorRows() const { return kHeight - kHeaderRows - kFooterRows; }

    QImage frame(int offset) const {
        QImage frame(kWidth, kHeight, QImage::Format_RGB32);
        QPainter painter(&frame);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, header);
        painter.drawImage(QPoint(0, kHeaderRows), page, QRect(0, offset, kWidth, interiorRows()));
        painter.drawImage(0, kHeight - kFooterRows, footer);
        return frame;
    }

    QImage expected() const {
        const int pageRows = offsets.back() + interiorRows();
        QImage expected(kWidth, kHeaderRows + pageRows + kFooterRows, QImage::Format_RGB32);
        QPainter painter(&expected);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, header);
        painter.drawImage(QPoint(0, kHeaderRows), page, QRect(0, 0, kWidth, pageRows));
        painter.drawImage(0, kHeaderRows + pageRows, footer);
        return expected;
    }
};

QImage bar(int rows, QRgb colour, std::mt19937& random) {
    QImage band(kWidth, rows, QImage::Format_RGB32);
    band.fill(colour);
    const QRgb button = qRgb(qRed(colour) + 50, qGreen(colour) + 50, qBlue(colour) + 50);
    for (int x = 16; x + 90 < kWidth; x += 110 + int(random() % 80)) {
        for (int y = rows / 4; y < rows - rows / 4; ++y) {
            auto* line = reinterpret_cast<QRgb*>(band.scanLine(y));
            std::fill(line + x, line + x + 80, button);
        }
    }
    return band;
}

// Lines of glyph strokes in a text column, paragraph gaps and the odd picture.
QImage documentPage(int rows, std::mt19937& random) {
    const auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    QImage page(kWidth, rows, QImage::Format_RGB32);
    page.fill(qRgb(255, 255, 255));
    int y = 24;
    while (y < rows) {
        if (between(0, 24) == 0) {
            const int height = between(180, 420);
            const QRgb tint = qRgb(between(40, 200), between(40, 200), between(40, 200));
            for (int row = y; row < std::min(y + height, rows); ++row) {
                auto* line = reinterpret_cast<QRgb*>(page.scanLine(row));
                for (int x = 160; x < kWidth - 160; ++x)
                    line[x] = qRgb((qRed(tint) + row / 3) % 256, (qGreen(tint) + x / 5) % 256, qBlue(tint));
            }
            y += height + 32;
            continue;
        }
        if (between(0, 7) == 0)
            y += 18; // paragraph gap
        const int lineHeight = 18;
        const int lineEnd = kWidth - between(100, 500);
        int x = 100;
        while (x < lineEnd) {
            const int wordEnd = std::min(x + between(20, 90), lineEnd);
            for (; x < wordEnd; ++x) {
                if (between(0, 9) < 5)
                    continue;
                const int top = y + between(0, 6);
                const int bottom = std::min(y + lineHeight - between(0, 5), rows);
                const int ink = between(20, 70);
                for (int row = top; row < bottom; ++row)
                    reinterpret_cast<QRgb*>(page.scanLine(row))[x] = qRgb(ink, ink, ink);
            }
            x += between(8, 14);
        }
        y += lineHeight + 10;
    }
    return page;
}

Scene makeScene() {
    std::mt19937 random(2026);
    Scene scene;
    scene.header = bar(kHeaderRows, qRgb(36, 40, 48), random);
    scene.footer = bar(kFooterRows, qRgb(60, 60, 80), random);
    scene.offsets.push_back(0);
    for (int i = 1; i < kFrameCount; ++i)
        scene.offsets.push_back(scene.offsets.back() + std::uniform_int_distribution<int>(560, 980)(random));
    scene.page = documentPage(scene.offsets.back() + scene.interiorRows(), random);
    return scene;
}

QImage withNoise(const QImage& frame, std::mt19937& random) {
    QImage noisy = frame;
    for (int y = 0; y < noisy.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(noisy.scanLine(y));
        for (int x = 0; x < noisy.width(); ++x) {
            int channels[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
            for (int& value : channels) {
                const auto draw = random() % 8;
                if (draw == 0)
                    value = std::min(value + 1, 255);
                else if (draw == 1)
                    value = std::max(value - 1, 0);
            }
            line[x] = qRgb(channels[0], channels[1], channels[2]);
        }
    }
    return noisy;
}

int largestChannelDifference(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size())
        return 256;
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])),
                                std::abs(qGreen(p[x]) - qGreen(q[x])), std::abs(qBlue(p[x]) - qBlue(q[x]))});
    }
    return largest;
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
    const double floor = medianSeconds([&] {
        for (const QImage& frame : frames) {
            const QImage converted = frame.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
            if (converted.isNull())
                std::abort();
        }
    });
    const double plainOutput = medianSeconds([&] {
        QImage output(result.image.size(), QImage::Format_ARGB32_Premultiplied);
        output.fill(0);
    });
    const auto& m = result.metrics;
    const int difference = largestChannelDifference(result.image, expected);
    std::printf("%s\n", name);
    std::printf("  median stitch          %8.1f ms (%d runs)\n", seconds * 1e3, kRuns);
    std::printf("  per frame pair         %8.2f ms\n", seconds * 1e3 / (kFrameCount - 1));
    std::printf("  floor: convert a frame %8.2f ms (all %d frames: %.1f ms)\n", floor * 1e3 / kFrameCount,
                kFrameCount, floor * 1e3);
    std::printf("  plain QImage of the output size, filled once: %.1f ms\n", plainOutput * 1e3);
    std::printf("  metrics                (%lld, %lld, %lld, %lld, %lld, %lld), page %d rows\n",
                static_cast<long long>(m.inputFrameCount), static_cast<long long>(m.stitchedFrameCount),
                static_cast<long long>(m.detectedHeaderHeight),
                static_cast<long long>(m.detectedFooterHeight), static_cast<long long>(m.outputWidth),
                static_cast<long long>(m.outputHeight), expected.height());
    std::printf("  output matches page    %s (largest channel difference %s)\n",
                difference == 0 ? "exactly" : (difference <= 1 ? "within the noise" : "NO"),
                difference > 255 ? "n/a, sizes differ" : std::to_string(difference).c_str());
}

} // namespace

int main() {
    const Scene scene = makeScene();
    const QImage expected = scene.expected();
    QList<QImage> clean;
    QList<QImage> noisy;
    std::mt19937 random(7);
    for (int offset : scene.offsets) {
        clean.append(scene.frame(offset));
        noisy.append(withNoise(clean.back(), random));
    }
    std::printf("%d frames of %dx%d, %u hardware threads (the stitch uses one)\n", kFrameCount, kWidth,
                kHeight, std::thread::hardware_concurrency());
    report("as captured", clean, expected);
    report("with +-1 noise on a quarter of the colour bytes", noisy, expected);
    return 0;
}
