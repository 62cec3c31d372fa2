#include "ScrollingScene.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace vantorell::testing {

namespace {

// Two row colours this far apart (|ΔR| + |ΔG| + |ΔB|) score 4 or more as a pixel difference.
constexpr int kMinimumColourDistance = 12;

std::vector<QRgb> distinctColours(int count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> channel(0, 255);
    std::vector<QRgb> colours;
    colours.reserve(std::size_t(count));
    while (int(colours.size()) < count) {
        const QRgb candidate = qRgb(channel(random), channel(random), channel(random));
        const bool farFromAll = std::all_of(colours.begin(), colours.end(), [&](QRgb other) {
            return std::abs(qRed(candidate) - qRed(other)) + std::abs(qGreen(candidate) - qGreen(other)) +
                       std::abs(qBlue(candidate) - qBlue(other)) >=
                   kMinimumColourDistance;
        });
        if (farFromAll)
            colours.push_back(candidate);
    }
    return colours;
}

QImage bandOfRows(int width, const std::vector<QRgb>& colours, std::size_t first, int rows) {
    QImage band(width, rows, QImage::Format_RGB32);
    for (int y = 0; y < rows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(band.scanLine(y));
        std::fill(line, line + width, colours[first + std::size_t(y)]);
    }
    return band;
}

void drawTextLines(QImage& page, std::mt19937& random) {
    const auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    int y = between(2, 10);
    while (y < page.height()) {
        if (between(0, 9) == 0) {
            // A picture: a gradient block in the text column.
            const int blockHeight = between(40, 120);
            const int left = between(10, 40);
            const int right = page.width() - between(10, 60);
            const QRgb tint = qRgb(between(40, 200), between(40, 200), between(40, 200));
            for (int row = y; row < std::min(y + blockHeight, page.height()); ++row) {
                auto* line = reinterpret_cast<QRgb*>(page.scanLine(row));
                for (int x = left; x < right; ++x)
                    line[x] = qRgb((qRed(tint) + row) % 256, (qGreen(tint) + x) % 256, qBlue(tint));
            }
            y += blockHeight + between(8, 16);
            continue;
        }
        const int lineHeight = between(11, 16);
        const int lineEnd = page.width() - between(8, page.width() / 3);
        int x = between(8, 16);
        while (x < lineEnd) {
            const int wordEnd = std::min(x + between(8, 48), lineEnd);
            for (; x < wordEnd; ++x) {
                if (between(0, 9) < 4)
                    continue;
                const int top = y + between(0, 4);
                const int bottom = std::min(y + lineHeight - between(0, 3), page.height());
                const int ink = between(15, 90);
                for (int row = top; row < bottom; ++row)
                    reinterpret_cast<QRgb*>(page.scanLine(row))[x] = qRgb(ink, ink, ink + 10);
            }
            x += between(5, 11);
        }
        y += lineHeight + between(6, 14);
    }
}

QImage barBand(int width, int rows, QRgb colour, std::mt19937& random) {
    QImage band(width, rows, QImage::Format_RGB32);
    band.fill(colour);
    // A few lighter "buttons" so that the bar is not featureless.
    for (int x = 12; x + 30 < width; x += 40 + int(random() % 40)) {
        for (int y = rows / 4; y < rows - rows / 4; ++y) {
            auto* line = reinterpret_cast<QRgb*>(band.scanLine(y));
            std::fill(line + x, line + x + 24,
                      qRgb(qRed(colour) + 60, qGreen(colour) + 60, qBlue(colour) + 60));
        }
    }
    return band;
}

} // namespace

ScrollingScene ScrollingScene::distinctRows(int width, int height, int headerRows, int footerRows,
                                            int pageRows, std::uint32_t seed) {
    const std::vector<QRgb> colours = distinctColours(headerRows + footerRows + pageRows, seed);
    ScrollingScene scene;
    scene.height = height;
    scene.header = bandOfRows(width, colours, 0, headerRows);
    scene.footer = bandOfRows(width, colours, std::size_t(headerRows), footerRows);
    scene.page = bandOfRows(width, colours, std::size_t(headerRows + footerRows), pageRows);
    return scene;
}

ScrollingScene ScrollingScene::textPage(int width, int height, int headerRows, int footerRows, int pageRows,
                                        std::uint32_t seed) {
    std::mt19937 random(seed);
    ScrollingScene scene;
    scene.height = height;
    scene.header = barBand(width, headerRows, qRgb(40, 44, 52), random);
    scene.footer = barBand(width, footerRows, qRgb(70, 70, 90), random);
    scene.page = QImage(width, pageRows, QImage::Format_RGB32);
    scene.page.fill(qRgb(255, 255, 255));
    drawTextLines(scene.page, random);
    return scene;
}

ScrollingScene ScrollingScene::textLines(int width, int height, int headerRows, const QStringList& lines,
                                         bool monospace, int lineHeight) {
    ScrollingScene scene;
    scene.height = height;
    scene.lineHeight = lineHeight;
    scene.lineCount = int(lines.size());
    QFont font(monospace ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(lineHeight - 4);
    font.setHintingPreference(QFont::PreferFullHinting);

    scene.header = QImage(width, headerRows, QImage::Format_RGB32);
    scene.header.fill(qRgb(236, 236, 240));
    if (headerRows > 0) {
        QPainter painter(&scene.header);
        painter.fillRect(0, headerRows - 1, width, 1, qRgb(180, 180, 190));
        painter.setFont(font);
        painter.setPen(qRgb(40, 40, 60));
        painter.drawText(QRect(8, 0, width - 16, headerRows), Qt::AlignVCenter,
                         QStringLiteral("Report — all entries"));
    }
    scene.footer = QImage(width, 0, QImage::Format_RGB32);
    scene.page = QImage(width, int(lines.size()) * lineHeight, QImage::Format_RGB32);
    scene.page.fill(Qt::white);
    QPainter painter(&scene.page);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < int(lines.size()); ++i)
        painter.drawText(QRect(4, i * lineHeight, width * 4, lineHeight), Qt::AlignVCenter, lines[i]);
    return scene;
}

QImage ScrollingScene::statusRow(int width, int rows, const QString& text, bool reverse) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(rows - 4);
    font.setHintingPreference(QFont::PreferFullHinting);
    QImage row(width, rows, QImage::Format_RGB32);
    row.fill(Qt::white);
    QPainter painter(&row);
    painter.setFont(font);
    const QRect textRect = painter.boundingRect(QRect(0, 0, width, rows), Qt::AlignVCenter, text);
    if (reverse)
        painter.fillRect(QRect(0, 0, textRect.width(), rows), Qt::black);
    painter.setPen(reverse ? Qt::white : Qt::black);
    painter.drawText(QRect(0, 0, width, rows), Qt::AlignVCenter, text);
    return row;
}

QStringList ScrollingScene::numberedLines(int first, int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QString::number(first + i);
    return lines;
}

std::vector<ScrollingScene::Named> ScrollingScene::textPages(int lines) {
    const QStringList numbers = numberedLines(2690, lines);
    const QStringList prose = proseLines(lines, 4);
    return {
        {"numbered lines, 598 wide", textLines(598, 400, 0, numbers, true, 15)},
        {"numbered lines, 300 wide", textLines(300, 400, 0, numbers, true, 15)},
        {"the number column, 63 wide", textLines(63, 400, 0, numbers, true, 15)},
        {"prose", textLines(500, 500, 0, prose, false, 18)},
        {"prose under a toolbar", textLines(500, 540, 36, prose, false, 18)},
    };
}

QStringList ScrollingScene::proseLines(int count, std::uint32_t seed) {
    static const char* const words[] = {"the",    "report", "was",   "sent",  "on",     "Friday", "and",
                                        "every",  "line",   "of",    "it",    "counts", "before", "we",
                                        "close",  "a",      "quiet", "week",  "with",   "notes",  "from",
                                        "twelve", "people", "who",   "asked", "for",    "more",   "time"};
    std::mt19937 random(seed);
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const int length = int(random() % 14);
        QStringList line;
        for (int w = 0; w < length; ++w)
            line << QLatin1String(words[random() % std::size(words)]);
        lines << line.join(QLatin1Char(' '));
    }
    return lines;
}

double ScrollingScene::shareOfLinesKept(const QImage& stitched, int lastOffset) const {
    const QImage output = stitched.convertToFormat(QImage::Format_RGB32);
    if (output.width() != width())
        return 0.0;
    const auto sameRows = [&](int pageRow, int outputRow) {
        for (int r = 0; r < lineHeight; ++r) {
            if (std::memcmp(page.constScanLine(pageRow + r), output.constScanLine(outputRow + r),
                            std::size_t(width()) * 4) != 0)
                return false;
        }
        return true;
    };
    const int lastLine = std::min(lineCount, (lastOffset + interiorRows()) / lineHeight);
    // A line is looked for below the one found before it, no further than a frame's height on.
    const int reach = height + lineHeight;
    int kept = 0;
    int searchFrom = header.height();
    for (int line = 0; line < lastLine; ++line) {
        for (int y = searchFrom; y + lineHeight <= output.height() && y < searchFrom + reach; ++y) {
            if (sameRows(line * lineHeight, y)) {
                kept += 1;
                searchFrom = y + lineHeight;
                break;
            }
        }
    }
    return lastLine > 0 ? double(kept) / lastLine : 1.0;
}

QImage ScrollingScene::frame(int offset, const QImage& otherFooter, const QImage& otherHeader) const {
    QImage frame(width(), height, QImage::Format_RGB32);
    QPainter painter(&frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, otherHeader.isNull() ? header : otherHeader);
    painter.drawImage(QPoint(0, header.height()), page, QRect(0, offset, width(), interiorRows()));
    painter.drawImage(0, height - footer.height(), otherFooter.isNull() ? footer : otherFooter);
    return frame;
}

QImage ScrollingScene::expectedStitch(int lastOffset, const QImage& lastFooter) const {
    const int pageRows = lastOffset + interiorRows();
    QImage expected(width(), header.height() + pageRows + footer.height(), QImage::Format_RGB32);
    QPainter painter(&expected);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, header);
    painter.drawImage(QPoint(0, header.height()), page, QRect(0, 0, width(), pageRows));
    painter.drawImage(0, header.height() + pageRows, lastFooter.isNull() ? footer : lastFooter);
    return expected;
}

QImage distinctRowBand(int width, int rows, std::uint32_t seed) {
    return bandOfRows(width, distinctColours(rows, seed), 0, rows);
}

QImage withNoise(const QImage& frame, std::uint32_t seed) {
    std::mt19937 random(seed);
    QImage noisy = frame.convertToFormat(QImage::Format_RGB32);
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

int firstDifferentRow(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size())
        return -2;
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if ((p[x] | 0xff000000u) != (q[x] | 0xff000000u))
                return y;
        }
    }
    return -1;
}

int largestChannelDifference(const QImage& actual, const QImage& expected) {
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])),
                                std::abs(qGreen(p[x]) - qGreen(q[x])), std::abs(qBlue(p[x]) - qBlue(q[x]))});
        }
    }
    return largest;
}

} // namespace vantorell::testing
