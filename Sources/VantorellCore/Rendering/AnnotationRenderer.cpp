#include "VantorellCore/Rendering/AnnotationRenderer.h"

#include "VantorellCore/Rendering/SoftShadow.h"
#include "VantorellCore/Rendering/StrokePen.h"
#include "VantorellCore/Support/ImageAllocation.h"
#include "VantorellCore/Support/PoolThread.h"
#include "VantorellCore/Support/Rounding.h"

#include <QColorSpace>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantorell {

namespace {

// Fonts are sized in image pixels: at 72 dots per inch one point is one pixel, with sub-pixel
// sizes kept (a badge of radius 18.8 asks for 21.056).
constexpr int kPointPerPixelDotsPerMeter = 2835;

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

QColor colorOf(const ColorRGBA& color, const QColor& fallback = Qt::black) {
    return color.qColor().value_or(fallback);
}

QColor gray(double level, double alpha) {
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

// A shadow given with its vertical offset pointing up the image, as the drawing style sheet of
// every kind states it.
ShadowStyle upShadow(double dx, double dyUp, double blur, const QColor& color) {
    return ShadowStyle{QPointF(dx, -dyUp), blur, color};
}

// Near-black on light fills, white on everything else.
QColor contrastingTextColor(const ColorRGBA& fill) {
    const double luminance = 0.299 * fill.red + 0.587 * fill.green + 0.114 * fill.blue;
    return luminance > 0.72 ? gray(0.12, 1) : QColor(Qt::white);
}

QFont uiFont(double pixelSize, QFont::Weight weight, bool monospaced = false) {
    QFont font(monospaced ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    font.setStyleHint(monospaced ? QFont::Monospace : QFont::SansSerif);
    font.setPointSizeF(std::max(0.5, pixelSize));
    font.setWeight(weight);
    return font;
}

QPainterPath roundedRectPath(const QRectF& rect, double cornerRadius) {
    const double radius = std::max(0.0, std::min(std::min(rect.width(), rect.height()) * 0.5, cornerRadius));
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Area a stroked path covers, for sizing its shadow.
QRectF strokedBounds(const QPainterPath& path, double width) {
    const double grow = width / 2 + 1;
    return path.boundingRect().adjusted(-grow, -grow, grow, grow);
}

// The pen as it paints a coverage: opaque, whatever its colour.
QPen opaque(QPen pen) {
    pen.setColor(Qt::black);
    return pen;
}

void strokeWithShadow(QPainter& painter, const QPainterPath& path, const QPen& pen,
                      const ShadowStyle& shadow) {
    SoftShadow::paintWithShape(painter, strokedBounds(path, pen.widthF()), shadow, pen.color(),
                               [&](QPainter& mask) { mask.strokePath(path, opaque(pen)); });
}

void fillWithShadow(QPainter& painter, const QPainterPath& path, const QColor& color,
                    const ShadowStyle& shadow) {
    SoftShadow::paintWithShape(painter, path.boundingRect(), shadow, color,
                               [&](QPainter& mask) { mask.fillPath(path, Qt::black); });
}

QPainterPath smoothStrokePath(const QList<ImagePoint>& points) {
    QPainterPath path(points.first().pointF());
    if (points.size() == 2) {
        path.lineTo(points[1].pointF());
        return path;
    }
    for (qsizetype i = 1; i + 1 < points.size(); ++i) {
        const QPointF control = points[i].pointF();
        const QPointF next = points[i + 1].pointF();
        path.quadTo(control, (control + next) / 2);
    }
    path.lineTo(points.last().pointF());
    return path;
}

void drawArrow(QPainter& painter, const AnnotationItem& item, const AnnotationItem::Arrow& arrow) {
    const QPointF start = arrow.start.pointF();
    const QPointF end = arrow.end.pointF();
    if (std::hypot(end.x() - start.x(), end.y() - start.y()) <= 2)
        return;
    const double theta = std::atan2(end.y() - start.y(), end.x() - start.x());
    const double length = std::max(item.strokeWidth * 3.8, 14.0);
    const QPointF u(std::cos(theta), std::sin(theta));
    const QPointF n(std::sin(theta), -std::cos(theta));
    const QPointF base = end - length * u;

    QPainterPath shaft(start);
    shaft.lineTo(end - 0.72 * length * u);
    QPainterPath head(end);
    head.lineTo(base + 0.36 * length * n);
    head.lineTo(base - 0.36 * length * n);
    head.closeSubpath();

    const QColor color = colorOf(item.color);
    const QPen pen = StrokePen::solid(color, item.strokeWidth, Qt::RoundCap, Qt::RoundJoin);
    const ShadowStyle shadow = upShadow(0, 1.5, 3, gray(0, 0.22));
    SoftShadow::paintWithShape(painter, strokedBounds(shaft, pen.widthF()).united(head.boundingRect()),
                               shadow, color, [&](QPainter& mask) {
                                   mask.strokePath(shaft, opaque(pen));
                                   mask.fillPath(head, Qt::black);
                               });
}

void drawStepBadge(QPainter& painter, const AnnotationItem& item, const AnnotationItem::StepBadge& badge) {
    const double r = badge.radius;
    const QRectF square(badge.center.x - r, badge.center.y - r, 2 * r, 2 * r);
    QPainterPath circle;
    circle.addEllipse(square);
    fillWithShadow(painter, circle, colorOf(item.color), upShadow(0, 2, 5, gray(0, 0.28)));

    painter.setPen(StrokePen::solid(QColor::fromRgbF(1, 1, 1, 0.95f), std::max(r * 0.12, 2.0)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(square.adjusted(1, 1, -1, -1));

    const QString digits = QString::number(badge.number);
    painter.setFont(uiFont(r * 1.12, QFont::Bold));
    painter.setPen(contrastingTextColor(item.color));
    const QSizeF size = QFontMetricsF(painter.font(), painter.device()).size(0, digits);
    painter.drawText(QRectF(badge.center.pointF() - QPointF(size.width() / 2, size.height() / 2), size),
                     Qt::AlignCenter, digits);
}

void drawTextLabel(QPainter& painter, const AnnotationItem& item, const AnnotationItem::TextLabel& label) {
    painter.setFont(uiFont(label.fontSize, QFont::DemiBold));
    const QSizeF size = QFontMetricsF(painter.font(), painter.device()).size(0, label.text);
    const QPointF origin = label.origin.pointF();
    QColor textColor;
    QPointF inset;
    if (label.hasPillBackground) {
        textColor = contrastingTextColor(item.color);
        inset = QPointF(12, 6);
        const QRectF pill(origin, QSizeF(size.width() + 24, size.height() + 12));
        fillWithShadow(painter, roundedRectPath(pill, 10), colorOf(item.color),
                       upShadow(0, 2, 6, gray(0, 0.22)));
    } else {
        // A colour that cannot be drawn falls back to the usual label colour.
        textColor = item.color.qColor().value_or(QColor(0, 0, 0, 216));
        inset = QPointF(2, 2);
    }
    const QRectF textRect(origin + inset, size);
    if (!label.hasPillBackground) {
        SoftShadow::paint(painter, textRect, upShadow(0, 1, 3, gray(1, 0.75)), [&](QPainter& mask) {
            mask.setFont(painter.font());
            mask.setPen(Qt::black);
            mask.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, label.text);
        });
    }
    painter.setPen(textColor);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, label.text);
}

// How far past a mark's outline its drawing may reach: the widest shadow's blur (six, spread
// over eleven pixels), its offset and the edge the shadow's mask keeps around the shape.
constexpr double kShadowReach = 16;

// Metrics of `font` as the renderer's layer measures it: one point per pixel.
QSizeF textSize(const QFont& font, const QString& text) {
    thread_local QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(kPointPerPixelDotsPerMeter);
        image.setDotsPerMeterY(kPointPerPixelDotsPerMeter);
        return image;
    }();
    return QFontMetricsF(font, &device).size(0, text);
}

QRectF spanning(const QList<ImagePoint>& points) {
    // Rectangles without area do not unite; the corners are gathered instead.
    QPointF low = points.first().pointF();
    QPointF high = low;
    for (const ImagePoint& point : points) {
        low = QPointF(std::min(low.x(), point.x), std::min(low.y(), point.y));
        high = QPointF(std::max(high.x(), point.x), std::max(high.y(), point.y));
    }
    return QRectF(low, high);
}

QRectF spanning(const ImagePoint& a, const ImagePoint& b) {
    return QRectF(a.pointF(), b.pointF()).normalized();
}

QRectF grown(const QRectF& rect, double by) {
    return rect.adjusted(-by, -by, by, by);
}

// Texts compare equal when canonically equivalent; drawn alike only when they are the same.
bool drawnAlike(const AnnotationItem& a, const AnnotationItem& b) {
    if (!(a == b))
        return false;
    const auto* label = std::get_if<AnnotationItem::TextLabel>(&a.kind);
    return !label || label->text == std::get<AnnotationItem::TextLabel>(b.kind).text;
}

} // namespace

AnnotationRenderer::AnnotationRenderer(std::shared_ptr<const RedactionFilter> filter)
    : filter_(std::move(filter)) {}

QImage AnnotationRenderer::renderAnnotatedLayer(const QImage& baseImage,
                                                const QList<AnnotationItem>& annotations,
                                                bool& opaque) const {
    const int W = baseImage.width();
    const int H = baseImage.height();
    if (baseImage.isNull() || W <= 0 || H <= 0)
        throw AnnotationRendererError(AnnotationRendererError::Kind::failedToCreateContext);
    QImage layer = ImageAllocation::premultipliedCopy(baseImage);
    if (layer.isNull())
        throw AnnotationRendererError(AnnotationRendererError::Kind::failedToCreateContext);
    layer.setDevicePixelRatio(1);
    const int baseDotsX = layer.dotsPerMeterX();
    const int baseDotsY = layer.dotsPerMeterY();
    layer.setDotsPerMeterX(kPointPerPixelDotsPerMeter);
    layer.setDotsPerMeterY(kPointPerPixelDotsPerMeter);

    {
        QPainter painter(&layer);
        if (!painter.isActive())
            throw AnnotationRendererError(AnnotationRendererError::Kind::failedToCreateContext);
        opaque = drawAnnotations(painter, baseImage, annotations, QRect()) && !baseImage.hasAlphaChannel();
    }
    layer.setDotsPerMeterX(baseDotsX);
    layer.setDotsPerMeterY(baseDotsY);
    if (layer.isNull())
        throw AnnotationRendererError(AnnotationRendererError::Kind::failedToCreateOutputImage);
    return layer;
}

bool AnnotationRenderer::drawAnnotations(QPainter& painter, const QImage& baseImage,
                                         const QList<AnnotationItem>& annotations, const QRect& area) const {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    const QSize imageSize = baseImage.size();
    auto reachesArea = [&](const AnnotationItem& item) {
        if (area.isNull())
            return true;
        const std::optional<QRect> reach = reachOf(item, imageSize);
        return !reach || reach->intersects(area);
    };
    if (!area.isNull())
        painter.setClipRect(area);

    QList<AnnotationItem::Redaction> redactions;
    QList<Spotlight> spotlights;
    QList<const AnnotationItem*> marks;
    const QSizeF size(imageSize);
    for (const AnnotationItem& item : annotations) {
        if (const auto* redaction = std::get_if<AnnotationItem::Redaction>(&item.kind)) {
            if (reachesArea(item))
                redactions.append(*redaction);
        } else if (const auto* spotlight = std::get_if<AnnotationItem::Spotlight>(&item.kind)) {
            const ImageRect clamped = spotlight->rect.standardized().clamped(size);
            if (clamped.width > 0.5 && clamped.height > 0.5)
                spotlights.append(Spotlight{clamped, spotlight->cornerRadius, spotlight->dimOpacity});
        } else if (reachesArea(item)) {
            marks.append(&item);
        }
    }
    bool opaque = true;
    if (!redactions.isEmpty() && !applyRedactions(redactions, baseImage, painter))
        opaque = false;
    // Marks are many short spans, which Qt paints in line only on a pool thread.
    auto drawMarks = [&] {
        if (!spotlights.isEmpty())
            drawSpotlights(painter, spotlights, size);
        for (const AnnotationItem* item : marks) {
            painter.save();
            drawItem(painter, *item);
            painter.restore();
        }
    };
    PoolThread::run(drawMarks);
    return opaque;
}

bool AnnotationRenderer::applyRedactions(const QList<AnnotationItem::Redaction>& redactions,
                                         const QImage& baseImage, QPainter& layer) const {
    const int W = baseImage.width();
    const int H = baseImage.height();
    struct Job {
        QRect region;
        RedactionStyle style;
        double amount;
        std::optional<QImage> hidden;
    };
    QList<Job> jobs;
    for (const AnnotationItem::Redaction& redaction : redactions) {
        const ImageRect clamped = redaction.rect.standardized().clamped(QSizeF(W, H));
        if (!(clamped.width > 0.5 && clamped.height > 0.5))
            continue;
        // The region is rounded in bottom-up rows, as the pixel grid of the layer counts them, and
        // then turned back into top-down rows.
        const int x = flooredToInt(clamped.minX(), -W, 2 * W, 0);
        const int yUp = flooredToInt(H - (clamped.minY() + clamped.height), -H, 2 * H, 0);
        const int width = std::max(static_cast<int>(std::ceil(clamped.width)), 1);
        const int height = std::max(static_cast<int>(std::ceil(clamped.height)), 1);
        const QRect regionUp = QRect(x, yUp, width, height).intersected(QRect(0, 0, W, H));
        if (regionUp.isEmpty())
            continue;
        const QRect region(regionUp.x(), H - regionUp.y() - regionUp.height(), regionUp.width(),
                           regionUp.height());
        const double longerSide = std::max(region.width(), region.height());
        const double amount = redaction.style == RedactionStyle::blur
                                  ? std::max(redaction.intensity, 4.0)
                                  : std::max(6.0, std::min(redaction.intensity, longerSide * 0.5));
        jobs.append(Job{region, redaction.style, amount, std::nullopt});
    }

    // Each filter reads only the base image's pixels of its own region, so they run side by side.
    // A filter that fails in any way leaves its region to be covered below.
    auto hide = [&](Job& job) {
        try {
            if (std::isfinite(job.amount))
                job.hidden = filter_->apply(baseImage.copy(job.region), job.style, job.amount,
                                            QPointF(job.region.width() / 2.0, job.region.height() / 2.0));
        } catch (...) {
            job.hidden.reset();
        }
    };
    if (jobs.size() > 1)
        QtConcurrent::blockingMap(jobs, hide);
    else if (!jobs.isEmpty())
        hide(jobs.first());

    bool opaque = true;
    for (const Job& job : jobs) {
        if (job.hidden && job.hidden->size() == job.region.size()) {
            layer.save();
            layer.setCompositionMode(QPainter::CompositionMode_Source);
            layer.drawImage(job.region.topLeft(), *job.hidden);
            layer.restore();
            opaque = opaque && isOpaque(*job.hidden);
        } else {
            // Never leave what the user asked to hide readable: cover it.
            layer.fillRect(job.region, colorOf(ColorRGBA::charcoal()));
        }
    }
    return opaque;
}

void AnnotationRenderer::drawSpotlights(QPainter& painter, const QList<Spotlight>& spotlights,
                                        const QSizeF& imageSize) {
    painter.save();
    double dim = 0;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(QPointF(0, 0), imageSize));
    QList<QPainterPath> holes;
    for (const Spotlight& spotlight : spotlights) {
        dim = std::max(dim, spotlight.dimOpacity);
        holes.append(roundedRectPath(spotlight.rect.rectF(), spotlight.cornerRadius));
        path.addPath(holes.last());
    }
    painter.fillPath(path, QColor::fromRgbF(0.08f, 0.07f, 0.055f, float(std::clamp(dim, 0.0, 1.0))));
    const QPen outline = StrokePen::solid(QColor::fromRgbF(1, 0.98f, 0.93f, 0.85f), 2);
    for (const QPainterPath& hole : holes)
        painter.strokePath(hole, outline);
    painter.restore();
}

void AnnotationRenderer::drawItem(QPainter& painter, const AnnotationItem& item) {
    std::visit(
        Overloaded{
            [&](const AnnotationItem::Arrow& arrow) { drawArrow(painter, item, arrow); },
            [&](const AnnotationItem::Rectangle& shape) {
                QPainterPath path;
                path.addRect(shape.rect.standardized().rectF());
                strokeWithShadow(painter, path, StrokePen::solid(colorOf(item.color), item.strokeWidth),
                                 upShadow(0, 1.5, 3, gray(0, 0.18)));
            },
            [&](const AnnotationItem::RoundedBox& box) {
                strokeWithShadow(painter, roundedRectPath(box.rect.standardized().rectF(), box.cornerRadius),
                                 StrokePen::solid(colorOf(item.color), item.strokeWidth),
                                 upShadow(0, 1.5, 3, gray(0, 0.18)));
            },
            [&](const AnnotationItem::StepBadge& badge) { drawStepBadge(painter, item, badge); },
            [&](const AnnotationItem::FreehandPen& pen) {
                if (pen.points.size() < 2)
                    return;
                strokeWithShadow(painter, smoothStrokePath(pen.points),
                                 StrokePen::solid(colorOf(item.color), item.strokeWidth, Qt::RoundCap, Qt::RoundJoin),
                                 upShadow(0, 1, 2, gray(0, 0.16)));
            },
            [&](const AnnotationItem::Highlighter& highlighter) {
                if (highlighter.points.size() < 2)
                    return;
                // One path, one stroke: where the stroke crosses itself it does not tint twice.
                painter.setCompositionMode(QPainter::CompositionMode_Multiply);
                painter.strokePath(
                    smoothStrokePath(highlighter.points),
                    StrokePen::solid(colorOf(item.color), item.strokeWidth, Qt::RoundCap, Qt::RoundJoin));
            },
            [&](const AnnotationItem::TextLabel& label) { drawTextLabel(painter, item, label); },
            [&](const AnnotationItem::Redaction&) {},
            [&](const AnnotationItem::Spotlight&) {},
            [&](const AnnotationItem::Ruler& ruler) { drawRuler(painter, ruler.start, ruler.end); },
        },
        item.kind);
}

void AnnotationRenderer::drawRuler(QPainter& painter, const ImagePoint& start, const ImagePoint& end) {
    const double dx = std::abs(end.x - start.x);
    const double dy = std::abs(end.y - start.y);
    const double length = std::hypot(dx, dy);
    if (!(length >= 2))
        return;
    painter.save();
    const QColor gold = colorOf(ColorRGBA::tessoralGold());
    if (dx >= 4 && dy >= 4) {
        painter.setPen(StrokePen::dashed(QColor::fromRgbF(0.831f, 0.627f, 0.141f, 0.55f), 1.5, {6, 4}));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(std::min(start.x, end.x), std::min(start.y, end.y), dx, dy));
    }

    const ShadowStyle shadow = upShadow(0, 1, 3, gray(0, 0.25));
    QPainterPath line(start.pointF());
    line.lineTo(end.pointF());
    strokeWithShadow(painter, line, StrokePen::solid(gold, 2.5, Qt::RoundCap), shadow);
    QPainterPath dots;
    dots.addEllipse(start.pointF(), 4.5, 4.5);
    dots.addEllipse(end.pointF(), 4.5, 4.5);
    fillWithShadow(painter, dots, gold, shadow);

    const QString label = rulerLabel(start, end);
    painter.setFont(uiFont(13, QFont::Bold, true));
    const QSizeF size = QFontMetricsF(painter.font(), painter.device()).size(0, label);
    const QPointF middle = (start.pointF() + end.pointF()) / 2;
    const QRectF box(middle.x() - (size.width() * 0.5 + 10), middle.y() - (size.height() * 0.5 + 5) - 18,
                     size.width() + 20, size.height() + 10);
    const QPainterPath capsule = roundedRectPath(box, box.height() * 0.5);
    fillWithShadow(painter, capsule, QColor::fromRgbF(0.996f, 0.992f, 0.984f, 0.96f), shadow);
    painter.strokePath(capsule, StrokePen::solid(gold, 1.5));
    painter.setPen(QColor::fromRgbF(0.129f, 0.114f, 0.094f, 1));
    painter.drawText(QRectF(box.topLeft() + QPointF(10, 5), size), Qt::AlignLeft | Qt::AlignTop, label);
    painter.restore();
}

QString AnnotationRenderer::rulerLabel(const ImagePoint& start, const ImagePoint& end) {
    const double dx = std::abs(end.x - start.x);
    const double dy = std::abs(end.y - start.y);
    auto whole = [](double value) { return QString::number(roundedHalfAwayFromZero(value).value_or(0)); };
    return whole(dx) + QStringLiteral(" \u00d7 ") + whole(dy) + QStringLiteral(" px  \u2022  ") +
           whole(std::hypot(dx, dy)) + QStringLiteral(" px");
}

std::optional<QRect> AnnotationRenderer::reachOf(const AnnotationItem& item, const QSize& imageSize) {
    const double stroke = item.strokeWidth;
    if (!std::isfinite(stroke))
        return std::nullopt;
    const double line = std::abs(stroke) + kShadowReach;
    std::optional<QRectF> area = std::visit(
        Overloaded{
            [&](const AnnotationItem::Arrow& arrow) -> std::optional<QRectF> {
                // The head lies within its length of the tip.
                return grown(spanning(arrow.start, arrow.end), 1.1 * std::max(stroke * 3.8, 14.0) + line);
            },
            [&](const AnnotationItem::Rectangle& shape) -> std::optional<QRectF> {
                return grown(shape.rect.standardized().rectF(), line);
            },
            [&](const AnnotationItem::RoundedBox& box) -> std::optional<QRectF> {
                return grown(box.rect.standardized().rectF(), line);
            },
            [&](const AnnotationItem::StepBadge& badge) -> std::optional<QRectF> {
                const double r = std::abs(badge.radius);
                const QSizeF digits = textSize(uiFont(r * 1.12, QFont::Bold), QString::number(badge.number));
                const double half = std::max({r, digits.width() / 2, digits.height() / 2}) + r * 0.5;
                return grown(QRectF(badge.center.pointF(), QSizeF(0, 0)), half + kShadowReach);
            },
            [&](const AnnotationItem::FreehandPen& pen) -> std::optional<QRectF> {
                return pen.points.size() < 2 ? QRectF() : grown(spanning(pen.points), line);
            },
            [&](const AnnotationItem::Highlighter& highlighter) -> std::optional<QRectF> {
                return highlighter.points.size() < 2 ? QRectF() : grown(spanning(highlighter.points), line);
            },
            [&](const AnnotationItem::TextLabel& label) -> std::optional<QRectF> {
                const QSizeF size = textSize(uiFont(label.fontSize, QFont::DemiBold), label.text);
                // Glyphs may lean past the box their metrics give.
                return grown(QRectF(label.origin.pointF(), size + QSizeF(24, 12)),
                             std::abs(label.fontSize) * 0.5 + kShadowReach);
            },
            [&](const AnnotationItem::Redaction& redaction) -> std::optional<QRectF> {
                return grown(redaction.rect.standardized().rectF(), 2);
            },
            [&](const AnnotationItem::Spotlight&) -> std::optional<QRectF> { return std::nullopt; },
            [&](const AnnotationItem::Ruler& ruler) -> std::optional<QRectF> {
                const QSizeF size =
                    textSize(uiFont(13, QFont::Bold, true), rulerLabel(ruler.start, ruler.end));
                const QPointF middle = (ruler.start.pointF() + ruler.end.pointF()) / 2;
                const QRectF label(middle.x() - (size.width() * 0.5 + 10),
                                   middle.y() - (size.height() * 0.5 + 5) - 18, size.width() + 20,
                                   size.height() + 10);
                return grown(spanning(ruler.start, ruler.end).united(label), 8 + kShadowReach);
            },
        },
        item.kind);
    if (!area)
        return std::nullopt;
    if (area->isNull())
        return QRect(0, 0, 0, 0);
    if (!std::isfinite(area->left()) || !std::isfinite(area->top()) || !std::isfinite(area->right()) ||
        !std::isfinite(area->bottom()))
        return std::nullopt;
    // Far outside the picture nothing is drawn; the bounds are cut before they become whole pixels.
    const QRectF image(QPointF(0, 0), QSizeF(imageSize));
    const QRect pixels = area->intersected(grown(image, 1)).toAlignedRect();
    return pixels.intersected(QRect(QPoint(0, 0), imageSize));
}

std::optional<QImage>
AnnotationRenderer::renderChange(const QImage& baseImage, const AnnotationDocumentSnapshot& snapshot,
                                 const QImage& previous, const AnnotationDocumentSnapshot& previousSnapshot,
                                 QRect& redrawn, QImage spare, const QRect& spareDiffers) const {
    const QSize size = baseImage.size();
    if (baseImage.isNull() || previous.size() != size ||
        previous.format() != QImage::Format_ARGB32_Premultiplied || snapshot.beautifier.isEnabled ||
        previousSnapshot.beautifier.isEnabled || cropArea(size, snapshot.cropRect) ||
        cropArea(size, previousSnapshot.cropRect))
        return std::nullopt;

    // The marks both documents start and end with are drawn alike; only the ones between changed.
    const QList<AnnotationItem>& before = previousSnapshot.annotations;
    const QList<AnnotationItem>& after = snapshot.annotations;
    qsizetype first = 0;
    while (first < before.size() && first < after.size() && drawnAlike(before[first], after[first]))
        ++first;
    qsizetype last = 0;
    while (last < before.size() - first && last < after.size() - first &&
           drawnAlike(before[before.size() - 1 - last], after[after.size() - 1 - last]))
        ++last;
    // Marks only added at the end are drawn over the previous picture as they are drawn last over
    // the rest; redactions and spotlights lie under every mark and need the rest drawn again.
    const bool appended = first == before.size() && last == 0 &&
                          std::none_of(after.begin() + first, after.end(), [](const auto& item) {
                              return std::holds_alternative<AnnotationItem::Redaction>(item.kind) ||
                                     std::holds_alternative<AnnotationItem::Spotlight>(item.kind);
                          });
    QRect area(0, 0, 0, 0);
    for (const QList<AnnotationItem>* items : {&before, &after}) {
        for (qsizetype i = first; i < items->size() - last; ++i) {
            const std::optional<QRect> reach = reachOf((*items)[i], size);
            if (!reach)
                return std::nullopt;
            area |= *reach;
        }
    }

    const size_t rowBytes = size_t(size.width()) * 4;
    const QRect whole(QPoint(0, 0), size);
    // Copies the pixels of `part` from `source`, leaving out those of `hole`, in strips on the pool.
    // The rows are written through one pointer: scanLine() would detach on every thread.
    auto copyRows = [&](QImage& picture, const QImage& source, const QRect& part, const QRect& hole) {
        if (part.isEmpty())
            return;
        uchar* const target = picture.bits();
        const qsizetype stride = picture.bytesPerLine();
        auto copySpan = [&](int y, int from, int to) {
            if (from < to)
                std::memcpy(target + y * stride + size_t(from) * 4,
                            source.constScanLine(y) + size_t(from) * 4, size_t(to - from) * 4);
        };
        constexpr int stripHeight = 64;
        PoolThread::forEach((part.height() + stripHeight - 1) / stripHeight, [&](qsizetype strip) {
            const int top = part.top() + int(strip) * stripHeight;
            for (int y = top; y < std::min(part.top() + part.height(), top + stripHeight); ++y) {
                const int left = part.left();
                const int right = part.left() + part.width();
                if (y < hole.top() || y > hole.bottom() || hole.isEmpty()) {
                    copySpan(y, left, right);
                } else {
                    copySpan(y, left, std::min(right, hole.left()));
                    copySpan(y, std::max(left, hole.left() + hole.width()), right);
                }
            }
        });
    };

    // Outside the change the picture is the previous one; inside it, the base's own pixels come
    // back, and everything reaching there is drawn over them again, as render() draws it.
    const QImage::Format format = baseImage.format();
    const bool plainBase = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
    const QRect hole = plainBase && !appended ? area : QRect();
    QImage picture;
    if (!spare.isNull() && spare.isDetached() && spare.size() == size &&
        spare.format() == QImage::Format_ARGB32_Premultiplied &&
        spare.bytesPerLine() == qsizetype(rowBytes)) {
        picture = std::move(spare);
        copyRows(picture, previous, spareDiffers.intersected(whole), hole);
    } else {
        picture = ImageAllocation::allocate(size.width(), size.height());
        if (picture.isNull())
            throw AnnotationRendererError(AnnotationRendererError::Kind::failedToCreateContext);
        copyRows(picture, previous, whole, hole);
    }
    picture.setColorSpace(previous.colorSpace());
    redrawn = area;
    if (area.isEmpty())
        return picture;
    if (appended) {
        // Nothing to take back: the new marks go over the previous picture.
    } else if (plainBase) {
        copyRows(picture, baseImage, area, QRect());
    } else {
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, Qt::transparent);
        painter.drawImage(area.topLeft(), baseImage, area);
    }
    const int dotsX = previous.dotsPerMeterX();
    const int dotsY = previous.dotsPerMeterY();
    picture.setDotsPerMeterX(kPointPerPixelDotsPerMeter);
    picture.setDotsPerMeterY(kPointPerPixelDotsPerMeter);
    {
        QPainter painter(&picture);
        if (!painter.isActive())
            throw AnnotationRendererError(AnnotationRendererError::Kind::failedToCreateContext);
        if (appended)
            drawAnnotations(painter, baseImage, after.mid(first), QRect());
        else
            drawAnnotations(painter, baseImage, after, area);
    }
    picture.setDotsPerMeterX(dotsX);
    picture.setDotsPerMeterY(dotsY);
    return picture;
}

} // namespace vantorell
