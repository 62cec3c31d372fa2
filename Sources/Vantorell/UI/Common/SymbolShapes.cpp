#include "Vantorell/UI/Common/SymbolShapes.h"

#include <QFont>
#include <QPainterPathStroker>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace vantorell::SymbolShapes {

Path outline(const Path& path, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified();
}

Path polyline(std::initializer_list<QPointF> points, bool closed) {
    Path path;
    auto it = points.begin();
    path.moveTo(*it);
    for (++it; it != points.end(); ++it)
        path.lineTo(*it);
    if (closed)
        path.closeSubpath();
    return path;
}

Path line(double x1, double y1, double x2, double y2, double width) {
    return outline(polyline({{x1, y1}, {x2, y2}}), width);
}

Path strokes(std::initializer_list<QPointF> points, double width) {
    return outline(polyline(points), width);
}

Path disk(double cx, double cy, double r) {
    Path path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

Path ring(double cx, double cy, double r, double width) {
    Path circle;
    circle.addEllipse(QPointF(cx, cy), r, r);
    return outline(circle, width);
}

Path box(double x, double y, double w, double h, double r) {
    Path path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

Path frame(double x, double y, double w, double h, double r, double width) {
    return outline(box(x, y, w, h, r), width);
}

Path arc(double cx, double cy, double r, double startDegrees, double sweepDegrees) {
    Path path;
    const QRectF bounds(cx - r, cy - r, 2 * r, 2 * r);
    path.arcMoveTo(bounds, startDegrees);
    path.arcTo(bounds, startDegrees, sweepDegrees);
    return path;
}

Path glyph(const QString& text, double cx, double cy, double size) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(100);
    font.setBold(true);
    Path path;
    path.addText(0, 0, font, text);
    const QRectF bounds = path.boundingRect();
    const double scale = size / bounds.height();
    QTransform transform;
    transform.translate(cx, cy);
    transform.scale(scale, scale);
    transform.translate(-bounds.center().x(), -bounds.center().y());
    return transform.map(path);
}

Path transformed(const Path& path, const QTransform& transform) {
    return transform.map(path);
}

Path scaledAbout(const Path& path, double factor, double cx, double cy) {
    QTransform transform;
    transform.translate(cx, cy);
    transform.scale(factor, factor);
    transform.translate(-cx, -cy);
    return transform.map(path);
}

Path mirrored(const Path& path) {
    return transformed(path, QTransform(-1, 0, 0, 1, 24, 0));
}

Path rotatedAbout(const Path& path, double degrees, double cx, double cy) {
    QTransform transform;
    transform.translate(cx, cy);
    transform.rotate(degrees);
    transform.translate(-cx, -cy);
    return transform.map(path);
}

Path unite(std::initializer_list<Path> parts) {
    Path result;
    for (const Path& part : parts)
        result = result.united(part);
    return result;
}

// A filled disc with the glyph cut out of it, the "*.circle.fill" family.
Path cutFromDisk(const Path& cut) {
    return disk(12, 12, 10.5).subtracted(cut);
}
Path inRing(const Path& inner) {
    return unite({ring(12, 12, 9.5), inner});
}

// A diagonal slash over a symbol, with a gap cut around it.
Path slashed(const Path& symbol) {
    const Path gap = line(3.5, 2.5, 21.5, 20.5, 5.0);
    return unite({symbol.subtracted(gap), line(3.5, 2.5, 21.5, 20.5)});
}

Path exclamation(double cx, double top, double height) {
    return unite({box(cx - 1.1, top, 2.2, height * 0.62, 1.1), disk(cx, top + height - 1.2, 1.3)});
}

Path checkStroke(double width) {
    return strokes({{7.3, 12.4}, {10.6, 15.6}, {16.7, 8.6}}, width);
}

Path corners(double inset, double arm) {
    const double lo = inset, hi = 24 - inset;
    return unite({strokes({{lo, lo + arm}, {lo, lo}, {lo + arm, lo}}),
                  strokes({{hi - arm, lo}, {hi, lo}, {hi, lo + arm}}),
                  strokes({{lo, hi - arm}, {lo, hi}, {lo + arm, hi}}),
                  strokes({{hi - arm, hi}, {hi, hi}, {hi, hi - arm}})});
}

Path shieldShape() {
    Path path;
    path.moveTo(12, 2);
    path.lineTo(20, 5);
    path.lineTo(20, 11);
    path.cubicTo(20, 16, 16.5, 19.8, 12, 22);
    path.cubicTo(7.5, 19.8, 4, 16, 4, 11);
    path.lineTo(4, 5);
    path.closeSubpath();
    return path;
}

Path sparkle(double cx, double cy, double r) {
    Path path;
    path.moveTo(cx, cy - r);
    path.quadTo(cx, cy, cx + r, cy);
    path.quadTo(cx, cy, cx, cy + r);
    path.quadTo(cx, cy, cx - r, cy);
    path.quadTo(cx, cy, cx, cy - r);
    path.closeSubpath();
    return path;
}

Path cloudShape() {
    return unite({disk(7.5, 14.5, 4.5), disk(12.5, 10.5, 5.5), disk(17.5, 14.5, 4.5), box(7.5, 12, 10, 7)});
}

Path dropShape() {
    Path path;
    path.moveTo(12, 2.5);
    path.cubicTo(12, 2.5, 5, 10, 5, 14.5);
    path.cubicTo(5, 18.6, 8.1, 21.5, 12, 21.5);
    path.cubicTo(15.9, 21.5, 19, 18.6, 19, 14.5);
    path.cubicTo(19, 10, 12, 2.5, 12, 2.5);
    path.closeSubpath();
    return path;
}

Path eyeShape() {
    Path path;
    path.moveTo(2, 12);
    path.quadTo(12, 2, 22, 12);
    path.quadTo(12, 22, 2, 12);
    path.closeSubpath();
    return path;
}

Path micBody() {
    return box(9, 2, 6, 12, 3);
}
Path micStand() {
    Path stand;
    stand.moveTo(5.5, 11);
    stand.cubicTo(5.5, 15, 8.5, 17.5, 12, 17.5);
    stand.cubicTo(15.5, 17.5, 18.5, 15, 18.5, 11);
    return unite({outline(stand), line(12, 17.5, 12, 21.5), line(8.5, 21.5, 15.5, 21.5)});
}

Path speakerBody() {
    return polyline({{3, 9}, {7, 9}, {12, 4.5}, {12, 19.5}, {7, 15}, {3, 15}}, true);
}

Path videoBody() {
    return box(2, 6, 13.5, 12, 3);
}
Path videoLens() {
    return polyline({{16.5, 10.5}, {22, 7}, {22, 17}, {16.5, 13.5}}, true);
}

Path photoShape(double x, double y, double w, double h) {
    const Path mountains = polyline({{x + 2.5, y + h - 2.5},
                                     {x + w * 0.35, y + h * 0.45},
                                     {x + w * 0.6, y + h * 0.72},
                                     {x + w * 0.72, y + h * 0.58},
                                     {x + w - 2.5, y + h - 2.5}},
                                    true);
    return unite({frame(x, y, w, h, 2.5), mountains, disk(x + w * 0.72, y + h * 0.3, 1.7)});
}

Path cursorShape() {
    return polyline({{6, 3}, {6, 19}, {10, 15.5}, {13, 21.5}, {15.6, 20.3}, {12.6, 14.4}, {18, 14.4}}, true);
}

Path brace() {
    Path path;
    path.moveTo(9.5, 3);
    path.cubicTo(6.5, 3, 7, 5.5, 7, 8.5);
    path.cubicTo(7, 10.5, 6.5, 12, 4.5, 12);
    path.cubicTo(6.5, 12, 7, 13.5, 7, 15.5);
    path.cubicTo(7, 18.5, 6.5, 21, 9.5, 21);
    return outline(path);
}

Path braces() {
    return unite({brace(), mirrored(brace())});
}

Path pencilShape() {
    return unite({outline(polyline({{4.5, 19.5}, {5.5, 15}, {16, 4.5}, {19.5, 8}, {9, 18.5}}, true)),
                  line(14, 6.5, 17.5, 10)});
}

Path pinShape() {
    return unite({box(8, 2, 8, 4, 1), polyline({{9.5, 6}, {14.5, 6}, {17, 13}, {7, 13}}, true)});
}

Path trayArrowDown() {
    return unite({strokes({{8, 10}, {4, 10}, {4, 21}, {20, 21}, {20, 10}, {16, 10}}), line(12, 3, 12, 15),
                  strokes({{8, 11.5}, {12, 15.5}, {16, 11.5}})});
}

Path gearShape() {
    Path teeth;
    for (int i = 0; i < 8; ++i)
        teeth = teeth.united(rotatedAbout(box(10.2, 1.5, 3.6, 5, 1), i * 45.0));
    return unite({disk(12, 12, 8), teeth}).subtracted(disk(12, 12, 3.2));
}

Path handRaised() {
    return unite({box(6.5, 10, 11.5, 12, 5), box(6.5, 4, 2.6, 11, 1.3), box(9.6, 2, 2.6, 12, 1.3),
                  box(12.7, 2.5, 2.6, 12, 1.3), box(15.8, 4.5, 2.6, 11, 1.3),
                  rotatedAbout(box(3, 11, 2.6, 8, 1.3), -30, 4.3, 15)});
}

Path lockShape(double cx, double cy, double scale) {
    const Path lock = unite({box(8, 11, 8, 7, 1.5), outline(arc(12, 11, 2.6, 0, 180), 1.8)});
    QTransform transform;
    transform.translate(cx, cy);
    transform.scale(scale, scale);
    transform.translate(-12, -14);
    return transform.map(lock);
}

Path keyboardShape() {
    Path keys = frame(2, 6, 20, 12, 2.5);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 5; ++column)
            keys = keys.united(box(5 + column * 3, 8.8 + row * 3, 1.8, 1.8, 0.4));
    return keys.united(line(8, 15.2, 16, 15.2, 1.6));
}

Path qrMark() {
    return unite({frame(7, 7, 4, 4, 0.5, 1.5), frame(13, 7, 4, 4, 0.5, 1.5), frame(7, 13, 4, 4, 0.5, 1.5),
                  box(14, 14, 1.6, 1.6), box(16, 16, 1.6, 1.6), box(14, 16.2, 1.2, 1.2)});
}

Path textLines(double x, double top, double width, double gap) {
    return unite({line(x, top, x + width, top), line(x, top + gap, x + width, top + gap),
                  line(x, top + 2 * gap, x + width * 0.65, top + 2 * gap)});
}

Path hourglass() {
    return outline(polyline({{8.5, 7}, {15.5, 7}, {8.5, 17}, {15.5, 17}}, true), 1.8);
}

Path sunRays(double cx, double cy, double inner, double outer, double width) {
    Path rays;
    for (int i = 0; i < 8; ++i) {
        const double angle = i * std::numbers::pi / 4.0;
        rays = rays.united(line(cx + inner * std::cos(angle), cy + inner * std::sin(angle),
                                cx + outer * std::cos(angle), cy + outer * std::sin(angle), width));
    }
    return rays;
}

Path arrowHead(QPointF tip, double angleDegrees, double size) {
    QTransform transform;
    transform.translate(tip.x(), tip.y());
    transform.rotate(angleDegrees);
    return transform.map(strokes({{-size, -size}, {0, 0}, {-size, size}}));
}

Path uturnBackward() {
    Path path;
    path.moveTo(5, 9);
    path.lineTo(15, 9);
    path.cubicTo(18.5, 9, 20, 11.5, 20, 14);
    path.cubicTo(20, 16.5, 18.5, 19, 15, 19);
    path.lineTo(10, 19);
    return unite({outline(path), strokes({{8.5, 5}, {4.5, 9}, {8.5, 13}})});
}

} // namespace vantorell::SymbolShapes
