#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <initializer_list>

// The drawing vocabulary of the symbols, all in a 24 x 24 box with strokes turned into filled
// outlines so that symbols can be combined with set operations (a glyph cut out of a filled
// disc, and so on).
namespace vantorell::SymbolShapes {

using Path = QPainterPath;

Path outline(const Path& path, double width = 2.0);
Path polyline(std::initializer_list<QPointF> points, bool closed = false);
Path line(double x1, double y1, double x2, double y2, double width = 2.0);
Path strokes(std::initializer_list<QPointF> points, double width = 2.0);
Path disk(double cx, double cy, double r);
Path ring(double cx, double cy, double r, double width = 2.0);
Path box(double x, double y, double w, double h, double r = 0.0);
Path frame(double x, double y, double w, double h, double r, double width = 2.0);
Path arc(double cx, double cy, double r, double startDegrees, double sweepDegrees);
Path glyph(const QString& text, double cx, double cy, double size);
Path transformed(const Path& path, const QTransform& transform);
Path scaledAbout(const Path& path, double factor, double cx = 12.0, double cy = 12.0);
Path mirrored(const Path& path);
Path rotatedAbout(const Path& path, double degrees, double cx = 12.0, double cy = 12.0);
Path unite(std::initializer_list<Path> parts);
// A filled disc with the glyph cut out of it, the "*.circle.fill" family.
Path cutFromDisk(const Path& cut);
Path inRing(const Path& inner);
// A diagonal slash over a symbol, with a gap cut around it.
Path slashed(const Path& symbol);
Path exclamation(double cx, double top, double height);
Path checkStroke(double width = 2.2);
Path corners(double inset, double arm);
Path shieldShape();
Path sparkle(double cx, double cy, double r);
Path cloudShape();
Path dropShape();
Path eyeShape();
Path micBody();
Path micStand();
Path speakerBody();
Path videoBody();
Path videoLens();
Path photoShape(double x, double y, double w, double h);
Path cursorShape();
Path brace();
Path braces();
Path pencilShape();
Path pinShape();
Path trayArrowDown();
Path gearShape();
Path handRaised();
Path lockShape(double cx, double cy, double scale);
Path keyboardShape();
Path qrMark();
Path textLines(double x, double top, double width, double gap);
Path hourglass();
Path sunRays(double cx, double cy, double inner, double outer, double width);
Path arrowHead(QPointF tip, double angleDegrees, double size = 4.0);
Path uturnBackward();

} // namespace vantorell::SymbolShapes
