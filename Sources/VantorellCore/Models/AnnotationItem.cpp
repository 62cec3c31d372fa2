#include "VantorellCore/Models/AnnotationItem.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace vantorell {

namespace {

template <class... Visitors> struct Overloaded : Visitors... { using Visitors::operator()...; };
template <class... Visitors> Overloaded(Visitors...) -> Overloaded<Visitors...>;

ImageRect paddedSpan(const ImagePoint& a, const ImagePoint& b, double pad) {
    return ImageRect(std::min(a.x, b.x) - pad, std::min(a.y, b.y) - pad, std::abs(b.x - a.x) + 2 * pad,
                     std::abs(b.y - a.y) + 2 * pad);
}

ImageRect strokeBox(const QList<ImagePoint>& points, double strokeWidth) {
    if (points.isEmpty())
        return ImageRect();
    double minX = points.front().x;
    double maxX = minX;
    double minY = points.front().y;
    double maxY = minY;
    for (const ImagePoint& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double pad = std::max(2 * strokeWidth, 8.0);
    return ImageRect(minX - pad, minY - pad, maxX - minX + 2 * pad, maxY - minY + 2 * pad);
}

struct LineCounts {
    qsizetype lines = 1;
    qsizetype longest = 0;
};

// Counts user-perceived characters per line. Lines break only at a character that is a lone
// line feed: "\r\n" is one character and does not break, nor do a lone CR or U+2028.
LineCounts countLines(const QString& text) {
    LineCounts counts;
    qsizetype current = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1 && end > start; end = finder.toNextBoundary()) {
        if (end - start == 1 && text.at(start) == u'\n') {
            counts.longest = std::max(counts.longest, current);
            current = 0;
            ++counts.lines;
        } else {
            ++current;
        }
        start = end;
    }
    counts.longest = std::max(counts.longest, current);
    return counts;
}

ImageRect textBox(const AnnotationItem::TextLabel& label) {
    const LineCounts counts = countLines(label.text);
    const double longest = double(std::max<qsizetype>(counts.longest, 1));
    const double extraWidth = label.hasPillBackground ? 24 : 8;
    const double extraHeight = label.hasPillBackground ? 14 : 6;
    return ImageRect(label.origin.x, label.origin.y, longest * label.fontSize * 0.62 + extraWidth,
                     double(counts.lines) * label.fontSize * 1.35 + extraHeight);
}

ImagePoint moved(const ImagePoint& p, double dx, double dy) {
    return ImagePoint(p.x + dx, p.y + dy);
}

QList<ImagePoint> moved(const QList<ImagePoint>& points, double dx, double dy) {
    QList<ImagePoint> result;
    result.reserve(points.size());
    for (const ImagePoint& p : points)
        result.append(moved(p, dx, dy));
    return result;
}

ImageRect moved(const ImageRect& r, double dx, double dy) {
    return ImageRect(r.x + dx, r.y + dy, r.width, r.height);
}

} // namespace

bool operator==(const AnnotationItem::TextLabel& a, const AnnotationItem::TextLabel& b) {
    if (a.origin != b.origin || a.fontSize != b.fontSize || a.hasPillBackground != b.hasPillBackground)
        return false;
    return a.text == b.text ||
           a.text.normalized(QString::NormalizationForm_C) == b.text.normalized(QString::NormalizationForm_C);
}

ImageRect AnnotationItem::boundingRect() const {
    const double w = strokeWidth;
    return std::visit(
        Overloaded{
            [w](const Arrow& k) { return paddedSpan(k.start, k.end, std::max(3.5 * w, 16.0)); },
            [w](const Rectangle& k) {
                return ImageRect(k.rect.x - w, k.rect.y - w, k.rect.width + 2 * w, k.rect.height + 2 * w);
            },
            [w](const RoundedBox& k) {
                return ImageRect(k.rect.x - w, k.rect.y - w, k.rect.width + 2 * w, k.rect.height + 2 * w);
            },
            [](const StepBadge& k) {
                return ImageRect(k.center.x - k.radius, k.center.y - k.radius, 2 * k.radius, 2 * k.radius);
            },
            [w](const FreehandPen& k) { return strokeBox(k.points, w); },
            [w](const Highlighter& k) { return strokeBox(k.points, w); },
            [](const TextLabel& k) { return textBox(k); },
            [](const Redaction& k) { return k.rect; },
            [](const Spotlight& k) { return k.rect; },
            [](const Ruler& k) { return paddedSpan(k.start, k.end, 16); },
        },
        kind);
}

AnnotationItem AnnotationItem::translated(double dx, double dy, const QSizeF& imageSize) const {
    AnnotationItem copy = *this;
    std::visit(Overloaded{
                   [&](Arrow& k) {
                       k.start = moved(k.start, dx, dy);
                       k.end = moved(k.end, dx, dy);
                   },
                   [&](Rectangle& k) { k.rect = moved(k.rect, dx, dy); },
                   [&](RoundedBox& k) { k.rect = moved(k.rect, dx, dy); },
                   [&](StepBadge& k) { k.center = moved(k.center, dx, dy); },
                   [&](FreehandPen& k) { k.points = moved(k.points, dx, dy); },
                   [&](Highlighter& k) { k.points = moved(k.points, dx, dy); },
                   [&](TextLabel& k) { k.origin = moved(k.origin, dx, dy); },
                   [&](Redaction& k) { k.rect = k.rect.translated(dx, dy, imageSize); },
                   [&](Spotlight& k) { k.rect = k.rect.translated(dx, dy, imageSize); },
                   [&](Ruler& k) {
                       k.start = moved(k.start, dx, dy);
                       k.end = moved(k.end, dx, dy);
                   },
               },
               copy.kind);
    return copy;
}

bool AnnotationItem::hitTest(const ImagePoint& point, double tolerance) const {
    const ImageRect box = boundingRect();
    const ImageRect grown(box.x - tolerance, box.y - tolerance, box.width + 2 * tolerance,
                          box.height + 2 * tolerance);
    return grown.minX() <= point.x && point.x < grown.maxX() && grown.minY() <= point.y &&
           point.y < grown.maxY();
}

} // namespace vantorell
