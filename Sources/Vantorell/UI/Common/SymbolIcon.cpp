#include "Vantorell/UI/Common/SymbolIcon.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <numbers>

namespace vantorell {

namespace {

using Path = QPainterPath;

// Drawing vocabulary, all in a 24 x 24 box with strokes turned into filled outlines so that
// symbols can be combined with set operations (a glyph cut out of a filled disc, and so on).
Path outline(const Path& path, double width = 2.0) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified();
}

Path polyline(std::initializer_list<QPointF> points, bool closed = false) {
    Path path;
    auto it = points.begin();
    path.moveTo(*it);
    for (++it; it != points.end(); ++it)
        path.lineTo(*it);
    if (closed)
        path.closeSubpath();
    return path;
}

Path line(double x1, double y1, double x2, double y2, double width = 2.0) {
    return outline(polyline({{x1, y1}, {x2, y2}}), width);
}

Path strokes(std::initializer_list<QPointF> points, double width = 2.0) {
    return outline(polyline(points), width);
}

Path disk(double cx, double cy, double r) {
    Path path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

Path ring(double cx, double cy, double r, double width = 2.0) {
    Path circle;
    circle.addEllipse(QPointF(cx, cy), r, r);
    return outline(circle, width);
}

Path box(double x, double y, double w, double h, double r = 0.0) {
    Path path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

Path frame(double x, double y, double w, double h, double r, double width = 2.0) {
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

Path scaledAbout(const Path& path, double factor, double cx = 12.0, double cy = 12.0) {
    QTransform transform;
    transform.translate(cx, cy);
    transform.scale(factor, factor);
    transform.translate(-cx, -cy);
    return transform.map(path);
}

Path mirrored(const Path& path) {
    return transformed(path, QTransform(-1, 0, 0, 1, 24, 0));
}

Path rotatedAbout(const Path& path, double degrees, double cx = 12.0, double cy = 12.0) {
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

Path checkStroke(double width = 2.2) {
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

Path arrowHead(QPointF tip, double angleDegrees, double size = 4.0) {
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

using Builder = std::function<Path()>;

const QHash<QString, Builder>& builders() {
    static const QHash<QString, Builder> table = {
        {QStringLiteral("1.circle.fill"), [] { return cutFromDisk(glyph(QStringLiteral("1"), 12, 12, 10)); }},
        {QStringLiteral("ant"),
         [] {
             Path body;
             body.addEllipse(QPointF(12, 17), 3.2, 4.6);
             return unite({body, disk(12, 11, 2.3), disk(12, 6.6, 2.4),
                           strokes({{10.8, 4.8}, {8.5, 1.8}}, 1.4), strokes({{13.2, 4.8}, {15.5, 1.8}}, 1.4),
                           strokes({{10, 10}, {6, 7.5}, {4, 8.5}}, 1.4),
                           strokes({{14, 10}, {18, 7.5}, {20, 8.5}}, 1.4), line(9.5, 11.5, 4.5, 13, 1.4),
                           line(14.5, 11.5, 19.5, 13, 1.4), strokes({{10, 13}, {6.5, 17}, {5, 20.5}}, 1.4),
                           strokes({{14, 13}, {17.5, 17}, {19, 20.5}}, 1.4)});
         }},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"),
         [] {
             return unite({line(4, 4, 10.5, 10.5), strokes({{10.5, 5}, {10.5, 10.5}, {5, 10.5}}),
                           line(20, 20, 13.5, 13.5), strokes({{13.5, 19}, {13.5, 13.5}, {19, 13.5}})});
         }},
        {QStringLiteral("arrow.up.and.down.text.horizontal"),
         [] {
             return unite({line(6, 4, 6, 20), strokes({{3, 7}, {6, 4}, {9, 7}}),
                           strokes({{3, 17}, {6, 20}, {9, 17}}), textLines(12, 7, 9, 5)});
         }},
        {QStringLiteral("arrow.up.right"),
         [] {
             return unite({line(6, 18, 18, 6), strokes({{9, 6}, {18, 6}, {18, 15}})});
         }},
        {QStringLiteral("arrow.uturn.backward"), [] { return uturnBackward(); }},
        {QStringLiteral("arrow.uturn.forward"), [] { return mirrored(uturnBackward()); }},
        {QStringLiteral("bolt.horizontal.circle"),
         [] {
             return inRing(
                 polyline({{5.5, 12.5}, {11, 8}, {11, 11}, {18.5, 11.5}, {13, 16}, {13, 13}}, true));
         }},
        {QStringLiteral("capsule"), [] { return frame(2, 7, 20, 10, 5); }},
        {QStringLiteral("capsule.fill"), [] { return box(2, 7, 20, 10, 5); }},
        {QStringLiteral("checkmark"),
         [] {
             return strokes({{5, 12.5}, {10, 17.5}, {19, 6.5}}, 2.4);
         }},
        {QStringLiteral("checkmark.circle.fill"), [] { return cutFromDisk(checkStroke()); }},
        {QStringLiteral("checkmark.shield.fill"), [] { return shieldShape().subtracted(checkStroke()); }},
        {QStringLiteral("clock.arrow.circlepath"),
         [] {
             return unite({outline(arc(12, 12, 9, 200, -320)), arrowHead({3.9, 15.1}, 110, 3.0),
                           strokes({{12, 7.5}, {12, 12}, {15, 14}})});
         }},
        {QStringLiteral("cpu"),
         [] {
             Path chip = unite({frame(6, 6, 12, 12, 2), box(9.5, 9.5, 5, 5, 1)});
             for (double p : {9.0, 12.0, 15.0}) {
                 chip = unite({chip, line(p, 2.5, p, 5), line(p, 19, p, 21.5), line(2.5, p, 5, p),
                               line(19, p, 21.5, p)});
             }
             return chip;
         }},
        {QStringLiteral("crop"),
         [] {
             return unite({strokes({{6, 2}, {6, 18}, {22, 18}}), strokes({{2, 6}, {18, 6}, {18, 22}})});
         }},
        {QStringLiteral("curlybraces"), [] { return braces(); }},
        {QStringLiteral("curlybraces.square"),
         [] {
             return unite({frame(2, 2, 20, 20, 4), scaledAbout(braces(), 0.6)});
         }},
        {QStringLiteral("cursorarrow"), [] { return cursorShape(); }},
        {QStringLiteral("cursorarrow.click.2"),
         [] {
             QTransform shift;
             shift.translate(4, 2);
             return unite({transformed(scaledAbout(cursorShape(), 0.85), shift), line(3, 3, 5, 5),
                           line(8.5, 1.5, 8.5, 4), line(1.5, 8.5, 4, 8.5)});
         }},
        {QStringLiteral("doc.on.doc"),
         [] {
             const Path back = frame(4, 2, 12, 15, 2).subtracted(box(7, 5.5, 15, 18, 2));
             return unite({back, frame(8, 7, 12, 15, 2)});
         }},
        {QStringLiteral("drop.halffull"),
         [] {
             return unite({outline(dropShape()), dropShape().intersected(box(0, 14, 24, 10))});
         }},
        {QStringLiteral("exclamationmark.icloud"),
         [] {
             return unite({outline(cloudShape()), exclamation(12.5, 9, 8)});
         }},
        {QStringLiteral("exclamationmark.shield.fill"),
         [] { return shieldShape().subtracted(exclamation(12, 6.5, 10)); }},
        {QStringLiteral("exclamationmark.triangle.fill"),
         [] {
             const Path triangle = outline(polyline({{12, 3}, {21.5, 20}, {2.5, 20}}, true), 2.5)
                                       .united(polyline({{12, 3}, {21.5, 20}, {2.5, 20}}, true));
             return triangle.subtracted(exclamation(12, 8, 10));
         }},
        {QStringLiteral("eye"),
         [] {
             return unite({outline(eyeShape()), disk(12, 12, 3.3)});
         }},
        {QStringLiteral("eye.slash"),
         [] {
             return slashed(unite({outline(eyeShape()), disk(12, 12, 3.3)}));
         }},
        {QStringLiteral("eyedropper"),
         [] {
             return unite(
                 {line(4.5, 19.5, 13, 11), line(13, 11, 17.5, 6.5, 4.5), line(11.5, 7.5, 16.5, 12.5)});
         }},
        {QStringLiteral("folder"),
         [] {
             return outline(polyline({{3, 5}, {9, 5}, {11, 8}, {21, 8}, {21, 19}, {3, 19}}, true));
         }},
        {QStringLiteral("gearshape"), [] { return gearShape(); }},
        {QStringLiteral("hand.draw"),
         [] {
             Path path;
             path.moveTo(3, 18);
             path.cubicTo(6, 6, 9, 6, 10, 12);
             path.cubicTo(11, 18, 15, 18, 16, 10);
             path.cubicTo(17, 5, 20, 6, 21, 9);
             return outline(path);
         }},
        {QStringLiteral("hand.raised.fill"), [] { return handRaised(); }},
        {QStringLiteral("highlighter"),
         [] {
             return unite({rotatedAbout(frame(9, 2, 6, 12, 1), 35),
                           rotatedAbout(polyline({{9.5, 14}, {14.5, 14}, {13, 18}, {11, 18}}, true), 35),
                           line(3, 21.5, 21, 21.5)});
         }},
        {QStringLiteral("hourglass.circle"), [] { return inRing(hourglass()); }},
        {QStringLiteral("keyboard"), [] { return keyboardShape(); }},
        {QStringLiteral("lock.shield"),
         [] {
             return unite({outline(shieldShape()), lockShape(12, 12.5, 0.7)});
         }},
        {QStringLiteral("macwindow"),
         [] {
             return unite({frame(3, 4, 18, 16, 2.5), line(3, 9, 21, 9)});
         }},
        {QStringLiteral("mic.fill"),
         [] {
             return unite({micBody(), micStand()});
         }},
        {QStringLiteral("mic.slash"),
         [] {
             return slashed(unite({outline(micBody()), micStand()}));
         }},
        {QStringLiteral("pencil"), [] { return pencilShape(); }},
        {QStringLiteral("pencil.and.outline"),
         [] {
             return unite({scaledAbout(pencilShape(), 0.85, 12, 4), line(3, 21.5, 21, 21.5)});
         }},
        {QStringLiteral("pencil.tip"),
         [] {
             return unite({polyline({{8.5, 9}, {12, 2}, {15.5, 9}}, true),
                           outline(polyline({{8, 9}, {16, 9}, {16, 22}, {8, 22}}, true))});
         }},
        {QStringLiteral("photo"), [] { return photoShape(2, 4, 20, 16); }},
        {QStringLiteral("photo.on.rectangle.angled"),
         [] {
             const Path back = rotatedAbout(frame(2, 3, 16, 13, 2), -8).subtracted(box(5, 7, 18, 16, 2));
             return unite({back, photoShape(7, 9, 15, 12)});
         }},
        {QStringLiteral("photo.stack"),
         [] {
             return unite({photoShape(2, 8, 20, 14), line(5, 5, 19, 5), line(7.5, 2, 16.5, 2)});
         }},
        {QStringLiteral("pin"),
         [] {
             return unite({outline(pinShape()), line(12, 13, 12, 22)});
         }},
        {QStringLiteral("pin.fill"),
         [] {
             return unite({pinShape(), line(12, 13, 12, 22)});
         }},
        {QStringLiteral("play.circle.fill"),
         [] {
             return cutFromDisk(polyline({{9.5, 7.5}, {16.5, 12}, {9.5, 16.5}}, true));
         }},
        {QStringLiteral("qrcode.viewfinder"),
         [] {
             return unite({corners(2.5, 5), qrMark()});
         }},
        {QStringLiteral("questionmark.circle"),
         [] { return inRing(glyph(QStringLiteral("?"), 12, 12, 10)); }},
        {QStringLiteral("rectangle"), [] { return frame(2, 5, 20, 14, 2.5); }},
        {QStringLiteral("rectangle.inset.filled"),
         [] {
             return unite({frame(2, 5, 20, 14, 2.5), box(5, 8, 14, 8, 1)});
         }},
        {QStringLiteral("rectangle.roundedtop"),
         [] {
             return outline(unite({box(2, 5, 20, 14, 7), box(2, 12, 20, 7)}));
         }},
        {QStringLiteral("ruler"),
         [] {
             Path ruler = frame(1.5, 8, 21, 8, 1.5);
             for (double x : {5.5, 9.5, 13.5, 17.5})
                 ruler = ruler.united(line(x, 8, x, x == 9.5 || x == 17.5 ? 12.5 : 11, 1.5));
             return rotatedAbout(ruler, -45);
         }},
        {QStringLiteral("sparkles"),
         [] {
             return unite({sparkle(10, 13.5, 8.5), sparkle(18.5, 5, 3.5), sparkle(19, 18.5, 2.5)});
         }},
        {QStringLiteral("sparkles.rectangle.stack"),
         [] {
             return unite(
                 {frame(2, 8, 20, 14, 2.5), line(5, 5, 19, 5), line(7.5, 2, 16.5, 2), sparkle(12, 15, 4.5)});
         }},
        {QStringLiteral("speaker.slash"), [] { return slashed(outline(speakerBody())); }},
        {QStringLiteral("speaker.wave.2.fill"),
         [] {
             return unite(
                 {speakerBody(), outline(arc(12, 12, 4, -45, 90)), outline(arc(12, 12, 8, -50, 100))});
         }},
        {QStringLiteral("square.and.arrow.down"), [] { return trayArrowDown(); }},
        {QStringLiteral("squareshape.split.3x3"),
         [] {
             return unite({frame(3, 3, 18, 18, 2), line(9, 3, 9, 21, 1.6), line(15, 3, 15, 21, 1.6),
                           line(3, 9, 21, 9, 1.6), line(3, 15, 21, 15, 1.6)});
         }},
        {QStringLiteral("stop.circle.fill"), [] { return cutFromDisk(box(8.5, 8.5, 7, 7, 1.5)); }},
        {QStringLiteral("sun.max.circle"),
         [] {
             return inRing(unite({disk(12, 12, 2.8), sunRays(12, 12, 4.5, 6.5, 1.5)}));
         }},
        {QStringLiteral("text.quote"),
         [] {
             return unite(
                 {line(4, 5, 4, 19, 2.2), line(8, 7, 20, 7), line(8, 12, 20, 12), line(8, 17, 16, 17)});
         }},
        {QStringLiteral("text.viewfinder"),
         [] {
             return unite({corners(2.5, 5), textLines(7.5, 8, 9, 4)});
         }},
        {QStringLiteral("textformat"), [] { return glyph(QStringLiteral("Aa"), 12, 12.5, 13); }},
        {QStringLiteral("timer"),
         [] {
             return unite({ring(12, 13.5, 8.5), line(12, 13.5, 12, 8.5), line(9.5, 2.5, 14.5, 2.5),
                           line(12, 2.5, 12, 5)});
         }},
        {QStringLiteral("trash"),
         [] {
             return unite({line(3.5, 6, 20.5, 6), strokes({{9, 6}, {9, 3}, {15, 3}, {15, 6}}),
                           outline(polyline({{6, 6}, {7, 21}, {17, 21}, {18, 6}})), line(10, 10, 10, 17, 1.6),
                           line(14, 10, 14, 17, 1.6)});
         }},
        {QStringLiteral("video.fill"),
         [] {
             return unite({videoBody(), videoLens()});
         }},
        {QStringLiteral("video.slash"),
         [] {
             return slashed(unite({outline(videoBody()), outline(videoLens())}));
         }},
        {QStringLiteral("viewfinder"), [] { return corners(2.5, 5.5); }},
        {QStringLiteral("wand.and.stars"),
         [] {
             return unite({line(4, 20, 15, 9, 2.5), sparkle(18, 5.5, 3.5), sparkle(10, 4, 2.2),
                           sparkle(19.5, 14, 2.2)});
         }},
        {QStringLiteral("wifi.slash"),
         [] {
             return slashed(unite({outline(arc(12, 20, 4.5, 45, 90)), outline(arc(12, 20, 9, 45, 90)),
                                   outline(arc(12, 20, 13.5, 45, 90)), disk(12, 20, 1.5)}));
         }},
        {QStringLiteral("xmark"),
         [] {
             return unite({line(6, 6, 18, 18, 2.4), line(18, 6, 6, 18, 2.4)});
         }},
    };
    return table;
}

const Path& emptySquare() {
    static const Path square = frame(3, 3, 18, 18, 2.5);
    return square;
}

} // namespace

bool SymbolIcon::isKnown(const QString& name) {
    return builders().contains(name);
}

QPainterPath SymbolIcon::shape(const QString& name) {
    static QHash<QString, Path> cache;
    if (auto found = cache.constFind(name); found != cache.constEnd())
        return *found;
    const auto builder = builders().constFind(name);
    const Path path = builder == builders().constEnd() ? emptySquare() : (*builder)();
    cache.insert(name, path);
    return path;
}

void SymbolIcon::paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour) {
    const double side = std::min(rect.width(), rect.height());
    if (side <= 0.0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0);
    painter.scale(side / 24.0, side / 24.0);
    painter.fillPath(shape(name), colour);
    painter.restore();
}

SymbolView::SymbolView(const QString& symbolName, const QColor& colour, int side, QWidget* parent)
    : QWidget(parent), symbolName_(symbolName), colour_(colour), side_(side) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    SymbolIcon::paint(painter, symbolName_, QRectF(rect()), colour_);
}

} // namespace vantorell
