#include "Vantorell/UI/Common/SymbolIcon.h"

#include "Vantorell/UI/Common/SymbolShapes.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <functional>
#include <numbers>

namespace vantorell {

namespace {

using namespace SymbolShapes;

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
        {QStringLiteral("ellipsis.circle"),
         [] {
             return inRing(unite({disk(7.5, 12, 1.6), disk(12, 12, 1.6), disk(16.5, 12, 1.6)}));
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
