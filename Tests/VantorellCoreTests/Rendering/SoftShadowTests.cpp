#include "VantorellCore/Rendering/SoftShadow.h"

#include "VantorellCore/Rendering/ImageFilters.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vantorell {
namespace {

// An opaque picture whose pixels all differ from their neighbours, so a misplaced blend shows.
QImage picture(const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x * 3 + y) % 256));
    return image;
}

int worstDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

struct StrokeCase {
    const char* name;
    QPainterPath path;
    QColor color;
    ShadowStyle shadow;
    QPointF shift; // the painter's translation
};

QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath path(*points.begin());
    for (auto it = points.begin() + 1; it != points.end(); ++it)
        path.lineTo(*it);
    return path;
}

QPainterPath wave(double x, double y) {
    QPainterPath path(QPointF(x, y));
    for (int i = 1; i < 40; ++i)
        path.quadTo(QPointF(x + i * 4, y + (i % 2 == 0 ? 9 : -9)), QPointF(x + i * 4 + 2, y));
    return path;
}

QRectF strokeBounds(const QPainterPath& path, double width) {
    return path.boundingRect().adjusted(-width, -width, width, width);
}

QList<StrokeCase> strokeCases() {
    const ShadowStyle up{QPointF(0, -1.5), 3, QColor::fromRgbF(0, 0, 0, 0.18f)};
    const ShadowStyle down{QPointF(0, 2), 5, QColor::fromRgbF(0, 0, 0, 0.28f)};
    return {
        {"inside",
         polyline({{30, 30}, {120, 30}, {120, 80}, {30, 80}, {30, 30}}),
         QColor(30, 115, 190),
         up,
         {}},
        {"past the left and top edges",
         polyline({{-20, 40}, {60, -15}, {90, 50}}),
         QColor(200, 20, 60),
         up,
         {}},
        {"past the right and bottom edges", wave(110, 115), QColor(20, 150, 90), down, {}},
        {"shadow falling off the top", polyline({{20, 1}, {140, 1}}), QColor(20, 150, 90), up, {}},
        {"translucent", wave(10, 60), QColor(40, 60, 220, 128), down, {}},
        {"moved by whole pixels", wave(-30, 50), QColor(200, 20, 60), up, {17, -9}},
    };
}

// The shadow, then the stroke, painted as two separate steps by the engine, as marks were drawn
// before the stroke was composited from its shadow's coverage.
QImage paintedSeparately(const StrokeCase& c, const QPen& pen) {
    QImage image = picture({160, 120});
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(c.shift);
    SoftShadow::paint(painter, strokeBounds(c.path, pen.widthF()), c.shadow,
                      [&](QPainter& mask) { mask.strokePath(c.path, pen); });
    painter.strokePath(c.path, pen);
    return image;
}

// The stroke composited from its coverage; a round clip covering everything keeps the engine in
// charge of blending instead of the direct route (which takes a clip of one rectangle).
QImage paintedTogether(const StrokeCase& c, const QPen& pen, bool throughTheEngine) {
    QImage image = picture({160, 120});
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (throughTheEngine) {
        QPainterPath round;
        round.addEllipse(QPointF(80, 60), 200, 200);
        painter.setClipPath(round);
    }
    painter.translate(c.shift);
    QPen opaque = pen;
    opaque.setColor(Qt::black);
    SoftShadow::paintWithShape(painter, strokeBounds(c.path, pen.widthF()), c.shadow, pen.color(),
                               [&](QPainter& mask) { mask.strokePath(c.path, opaque); });
    return image;
}

TEST(SoftShadowTest, AShapeCompositedFromItsCoverageMatchesTheEngineDrawingIt) {
    for (const StrokeCase& c : strokeCases()) {
        SCOPED_TRACE(c.name);
        const QPen pen(c.color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        const QImage separate = paintedSeparately(c, pen);
        const QImage direct = paintedTogether(c, pen, false);
        const QImage engine = paintedTogether(c, pen, true);
        EXPECT_LE(worstDifference(direct, separate), 2);
        EXPECT_LE(worstDifference(engine, separate), 2);
        EXPECT_NE(direct, picture({160, 120})) << "something was drawn";
    }
}

TEST(SoftShadowTest, ASlantingStrokesShadowIsTheWholeCoverageBlurred) {
    // Opaque black over nothing: the layer's alpha is the blurred coverage itself.
    const QSize size(1200, 600);
    const QPainterPath slant = polyline({{30, 570}, {1170, 30}});
    QPainterPath zigzag = polyline({{40, 40}, {600, 560}, {1150, 60}});
    zigzag.addPath(wave(300, 300));
    for (const QPainterPath& path : {slant, zigzag}) {
        for (const double blur : {3.0, 6.0}) {
            const QPen pen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            QImage coverage(size, QImage::Format_Alpha8);
            coverage.fill(0);
            {
                QPainter painter(&coverage);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.strokePath(path, pen);
            }
            ImageFilters::gaussianBlur(coverage, blur / 2);

            QImage layer(size, QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            {
                QPainter painter(&layer);
                painter.setRenderHint(QPainter::Antialiasing);
                SoftShadow::paint(painter, strokeBounds(path, 5), ShadowStyle{QPointF(0, 0), blur, Qt::black},
                                  [&](QPainter& mask) { mask.strokePath(path, pen); });
            }
            EXPECT_EQ(layer.convertToFormat(QImage::Format_Alpha8), coverage) << blur;
        }
    }
}

TEST(SoftShadowTest, FullCoverageTakesTheColourExactly) {
    QImage image = picture({60, 40});
    QPainter painter(&image);
    const QRectF square(10, 10, 20, 20);
    SoftShadow::paintWithShape(painter, square, ShadowStyle{QPointF(0, 2), 6, QColor(0, 0, 0, 60)},
                               QColor(12, 34, 56), [&](QPainter& mask) { mask.fillRect(square, Qt::black); });
    painter.end();
    EXPECT_EQ(image.pixel(20, 20), qRgb(12, 34, 56));
    EXPECT_EQ(image.pixel(55, 5), picture({60, 40}).pixel(55, 5)) << "far from the shape nothing changes";
    EXPECT_NE(image.pixel(20, 33), picture({60, 40}).pixel(20, 33)) << "the shadow falls below";
}

TEST(SoftShadowTest, CardShadowLeavesCoveredPixelsAloneAndMatchesTheEngineElsewhere) {
    struct Case {
        const char* name;
        QRectF card;
        double radius;
        ShadowStyle shadow;
    };
    const Case cases[] = {
        {"wide", QRectF(40, 40, 220, 140), 14, ShadowStyle{QPointF(0, 8.96), 28, QColor(15, 15, 15, 61)}},
        {"contact", QRectF(40, 40, 220, 140), 14, ShadowStyle{QPointF(0, 2), 6, QColor(15, 15, 15, 28)}},
        {"past the edges", QRectF(-30, -20, 300, 230), 6,
         ShadowStyle{QPointF(0, 4), 12, QColor(0, 0, 0, 90)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage base = picture({300, 240});
        const QRect covered = c.card.toAlignedRect().adjusted(16, 16, -16, -16);
        auto painted = [&](const QRect& skip, bool throughTheEngine) {
            QImage image = base;
            QPainter painter(&image);
            if (throughTheEngine)
                painter.setClipRect(image.rect());
            SoftShadow::paintRoundedRect(painter, c.card, c.radius, c.shadow, skip);
            return image;
        };
        const QImage whole = painted(QRect(), false);
        const QImage skipped = painted(covered, false);
        const QImage engine = painted(QRect(), true);
        EXPECT_EQ(skipped.copy(covered), base.copy(covered));
        QImage outside = whole;
        for (int y = covered.top(); y <= covered.bottom(); ++y)
            for (int x = covered.left(); x <= covered.right(); ++x)
                outside.setPixel(x, y, skipped.pixel(x, y));
        EXPECT_EQ(outside, skipped) << "outside the covered part both agree exactly";
        EXPECT_LE(worstDifference(whole, engine), 2);
    }
}

} // namespace
} // namespace vantorell
