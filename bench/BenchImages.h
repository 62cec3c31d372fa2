#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

namespace vantorell::bench {

// A screenshot-like picture: a window chrome gradient, flat panels, lines of UI-sized text and an
// icon grid, which is what a capture tool encodes all day.
inline QImage makeScreenshotLikeImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(239, 235, 228));
    QPainter painter(&image);
    QLinearGradient chrome(0, 0, 0, 48);
    chrome.setColorAt(0, QColor(250, 247, 241));
    chrome.setColorAt(1, QColor(223, 216, 203));
    painter.fillRect(0, 0, width, 48, chrome);
    painter.fillRect(0, 48, width / 5, height - 48, QColor(254, 253, 251));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    int line = 0;
    for (int y = 70; y < height - 20; y += 19, ++line) {
        painter.setPen(line % 7 == 0 ? QColor(181, 127, 22) : QColor(33, 29, 24));
        painter.drawText(
            width / 5 + 24, y,
            QStringLiteral(
                "%1  void ScreenCaptureService::capture(const QRect& area) { return grab(area, %2); }")
                .arg(line, 4)
                .arg(line * 37 % 1000));
        painter.setPen(QColor(105, 96, 84));
        painter.drawText(16, y, QStringLiteral("Item %1").arg(line));
    }
    for (int i = 0; i < 24; ++i) {
        QLinearGradient icon(0, 0, 32, 32);
        icon.setColorAt(0, QColor::fromHsv(i * 15, 160, 220));
        icon.setColorAt(1, QColor::fromHsv((i * 15 + 40) % 360, 200, 160));
        painter.setBrush(icon);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(width - 60, 60 + i * 44, 32, 32, 7, 7);
    }
    return image;
}

// A desktop-like backdrop: a blue-to-orange diagonal gradient under `boxes` opaque boxes of random
// colours, each 80x60 and up to `largerBy` more, drawn from `random`.
inline QImage boxedGradient(const QSize& size, QRandomGenerator& random, int boxes, const QSize& largerBy) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(30, 60, 110));
    gradient.setColorAt(1, QColor(200, 120, 60));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < boxes; ++i) {
        const QRect box(random.bounded(size.width()), random.bounded(size.height()),
                        80 + random.bounded(largerBy.width()), 60 + random.bounded(largerBy.height()));
        painter.fillRect(box, QColor::fromRgb(random.generate() | 0xff000000));
    }
    return image;
}

// The middle of `values` (the upper of the two middle ones for an even count); 0 for none.
inline double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median wall time in milliseconds of `runs` calls.
inline double medianMilliseconds(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return median(std::move(times));
}

// Processor time of the whole process (every thread) in milliseconds. On a machine shared with
// other work it moves far less than wall time.
inline double processCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Median processor time in milliseconds of `runs` calls, every thread of the process counted.
inline double medianCpuMilliseconds(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = processCpuMilliseconds();
        work();
        times.push_back(processCpuMilliseconds() - start);
    }
    return median(std::move(times));
}

} // namespace vantorell::bench
