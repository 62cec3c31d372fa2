#include "ScreenClock.h"

#include <QFile>
#include <QPainter>

#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace vantorell::testing::ScreenClock {

namespace {

constexpr qint64 kCodeRange = qint64(1) << bits;
// The least difference in grey between a cell and its inverted twin for the cell to read.
constexpr int kLeastContrast = 80;

// The mean grey of the pixels around `at`.
int greyAround(const QImage& picture, QPointF at) {
    int sum = 0;
    int count = 0;
    const int cx = int(std::lround(at.x()));
    const int cy = int(std::lround(at.y()));
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x)
            if (picture.valid(x, y)) {
                sum += qGray(picture.pixel(x, y));
                ++count;
            }
    return count > 0 ? sum / count : -1;
}

} // namespace

qint64 now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

void paint(QPainter& painter, qint64 milliseconds) {
    const qint64 code = milliseconds % kCodeRange;
    for (int bit = 0; bit < bits; ++bit) {
        const bool set = (code >> (bits - 1 - bit)) & 1;
        painter.fillRect(bit * cellWidth, 0, cellWidth, rowHeight, set ? Qt::white : Qt::black);
        painter.fillRect(bit * cellWidth, rowHeight, cellWidth, rowHeight, set ? Qt::black : Qt::white);
    }
}

std::optional<qint64> read(const QImage& picture, const QRectF& place, qint64 near) {
    qint64 code = 0;
    const double cell = place.width() / bits;
    for (int bit = 0; bit < bits; ++bit) {
        const double x = place.x() + (bit + 0.5) * cell;
        const int upper = greyAround(picture, QPointF(x, place.y() + place.height() * 0.25));
        const int lower = greyAround(picture, QPointF(x, place.y() + place.height() * 0.75));
        if (upper < 0 || lower < 0 || std::abs(upper - lower) < kLeastContrast)
            return std::nullopt;
        code = (code << 1) | (upper > lower ? 1 : 0);
    }
    // The full milliseconds with these low bits nearest `near`.
    qint64 value = near - (near % kCodeRange) + code;
    if (value - near > kCodeRange / 2)
        value -= kCodeRange;
    else if (near - value > kCodeRange / 2)
        value += kCodeRange;
    return value;
}

std::vector<Redraw> redraws(const QString& redrawLog) {
    std::vector<Redraw> entries;
    QFile log(redrawLog);
    if (!log.open(QIODevice::ReadOnly))
        return entries;
    // Entries of two numbers: the reading drawn, and when it had been sent.
    std::array<qint64, 2> entry{};
    while (log.read(reinterpret_cast<char*>(entry.data()), sizeof entry) == sizeof entry)
        entries.push_back(Redraw{entry[0], entry[1]});
    return entries;
}

std::optional<qint64> shownUntil(const QString& redrawLog, qint64 reading) {
    for (const Redraw& redraw : redraws(redrawLog))
        if (redraw.drawn > reading)
            return redraw.onScreen;
    return std::nullopt;
}

} // namespace vantorell::testing::ScreenClock
