#include "Vantorell/UI/Annotator/LiveOverlay.h"

#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"
#include "VantorellCore/Rendering/AnnotationRenderer.h"
#include "VantorellCore/Rendering/StrokePen.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vantorell {

namespace {

const QColor spotlightDim(QColor::fromRgbF(0.08f, 0.07f, 0.055f));

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(float(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    return colour;
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// `outer` with `hole` cut out by the even-odd rule (parts of the hole outside `outer` are filled).
QPainterPath dimmedAround(const QRectF& outer, const QPainterPath& hole) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(outer);
    path.addPath(hole);
    return path;
}

void drawSelectionOutline(QPainter& painter, const CanvasLayout& layout, const AnnotationEditorEngine& engine,
                          const AnnotatorViewState& state) {
    const std::optional<QUuid>& selected = engine.selectedAnnotationID();
    if (engine.selectedTool() != AnnotationTool::select || !selected)
        return;
    const auto& annotations = engine.annotations();
    const auto found = std::find_if(annotations.begin(), annotations.end(),
                                    [&](const AnnotationItem& item) { return item.id == *selected; });
    if (found == annotations.end())
        return;
    ImageRect rect = found->boundingRect();
    if (state.movingAnnotationID == selected) {
        rect.x += state.movingDelta.width();
        rect.y += state.movingDelta.height();
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(StrokePen::dashed(VantTheme::warmGold(), 1.5, {5, 4}));
    painter.drawPath(roundedRect(layout.imageRectToView(rect), 4));
}

void drawCropDim(QPainter& painter, const CanvasLayout& layout, const QRectF& crop) {
    painter.fillPath(dimmedAround(layout.displayRect,
                                  [&] {
                                      QPainterPath hole;
                                      hole.addRect(crop);
                                      return hole;
                                  }()),
                     QColor::fromRgbF(0, 0, 0, 0.32f));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(StrokePen::solid(VantTheme::warmGold(), 2));
    painter.drawRect(crop);
}

void drawFreehand(QPainter& painter, const CanvasLayout& layout, const AnnotationEditorEngine& engine,
                  const QList<ImagePoint>& points) {
    if (points.size() < 2)
        return;
    const bool highlighter = engine.selectedTool() == AnnotationTool::highlighter;
    QPainterPath path(layout.imageToView(points.first()));
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(layout.imageToView(points[i]));
    const QColor colour = engine.selectedColor().qColor().value_or(Qt::black);
    const double width =
        (highlighter ? std::max(engine.strokeWidth() * 3.5, 14.0) : engine.strokeWidth()) * layout.scale;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(
        StrokePen::solid(withOpacity(colour, highlighter ? 0.38 : 1.0), width, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

void drawRuler(QPainter& painter, const QPointF& s, const QPointF& c, const QRectF& box,
               const ImagePoint& start, const ImagePoint& current) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(StrokePen::dashed(withOpacity(VantTheme::warmGold(), 0.55), 1.5, {5, 4}));
    painter.drawRect(box);
    painter.setPen(StrokePen::solid(VantTheme::warmGold(), 2.5, Qt::RoundCap));
    painter.drawLine(s, c);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VantTheme::warmGold());
    painter.drawEllipse(s, 4, 4);
    painter.drawEllipse(c, 4, 4);

    const QPointF middle((s.x() + c.x()) / 2, (s.y() + c.y()) / 2 - 18);
    const QRectF pill(middle.x() - 89, middle.y() - 12, 178, 24);
    painter.setBrush(withOpacity(VantTheme::alabasterElevated(), 0.96));
    painter.setPen(StrokePen::solid(VantTheme::warmGold(), 1.5));
    painter.drawPath(roundedRect(pill, 12));
    painter.setFont(themeFont(11.5, FontWeight::Bold, FontDesign::Monospaced));
    painter.setPen(VantTheme::inkPrimary());
    painter.drawText(pill, Qt::AlignCenter, rulerLabelText(current.x - start.x, current.y - start.y));
}

void drawShapePreview(QPainter& painter, const CanvasLayout& layout, const AnnotationEditorEngine& engine,
                      const AnnotatorViewState& state) {
    if (!state.dragStartImagePoint || !state.dragCurrentImagePoint)
        return;
    const QPointF s = layout.imageToView(*state.dragStartImagePoint);
    const QPointF c = layout.imageToView(*state.dragCurrentImagePoint);
    const QRectF box(std::min(s.x(), c.x()), std::min(s.y(), c.y()), std::abs(c.x() - s.x()),
                     std::abs(c.y() - s.y()));
    const double lw = std::max(engine.strokeWidth() * layout.scale, 1.5);
    const QColor colour = engine.selectedColor().qColor().value_or(Qt::black);
    const double shorter = std::min(box.width(), box.height()) * 0.5;
    painter.setBrush(Qt::NoBrush);
    switch (engine.selectedTool()) {
    case AnnotationTool::arrow:
        painter.setPen(StrokePen::solid(colour, lw, Qt::RoundCap));
        painter.drawLine(s, c);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPolygon(arrowHeadPolygon(s, c, lw), Qt::WindingFill);
        break;
    case AnnotationTool::rectangle:
        painter.setPen(StrokePen::solid(colour, lw));
        painter.drawRect(box);
        break;
    case AnnotationTool::roundedBox:
        painter.setPen(StrokePen::solid(colour, lw));
        painter.drawPath(roundedRect(box, std::min(shorter, layout.scale * 14)));
        break;
    case AnnotationTool::spotlight: {
        const QPainterPath hole = roundedRect(box, std::min(shorter, layout.scale * 12));
        painter.fillPath(dimmedAround(layout.displayRect, hole),
                         withOpacity(spotlightDim, std::clamp(state.spotlightDimOpacity, 0.0, 1.0)));
        painter.setPen(StrokePen::solid(VantTheme::warmGold(), 2));
        painter.drawPath(hole);
        break;
    }
    case AnnotationTool::pixelate:
    case AnnotationTool::blur:
        painter.fillRect(box, withOpacity(VantTheme::warmGold(), 0.2));
        painter.setPen(StrokePen::dashed(VantTheme::warmGold(), 2, {6, 4}));
        painter.drawRect(box);
        break;
    case AnnotationTool::ruler:
        drawRuler(painter, s, c, box, *state.dragStartImagePoint, *state.dragCurrentImagePoint);
        break;
    case AnnotationTool::crop:
        drawCropDim(painter, layout, box);
        break;
    default:
        break;
    }
}

} // namespace

void drawLiveOverlay(QPainter& painter, const CanvasLayout& layout, const AnnotationEditorEngine& engine,
                     const AnnotatorViewState& state) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    drawSelectionOutline(painter, layout, engine, state);
    if (engine.selectedTool() == AnnotationTool::crop && state.pendingCropRect)
        drawCropDim(painter, layout, layout.imageRectToView(*state.pendingCropRect).normalized());
    drawFreehand(painter, layout, engine, state.dragFreehandPoints);
    drawShapePreview(painter, layout, engine, state);
    painter.restore();
}

QString rulerLabelText(double dx, double dy) {
    return AnnotationRenderer::rulerLabel(ImagePoint(0, 0), ImagePoint(dx, dy));
}

QPolygonF arrowHeadPolygon(const QPointF& start, const QPointF& tip, double lineWidth) {
    const double angle = std::atan2(tip.y() - start.y(), tip.x() - start.x());
    const double length = std::max(lineWidth * 3.6, 12.0);
    const double halfWidth = 0.72 * length / 2;
    const QPointF base(tip.x() - length * std::cos(angle), tip.y() - length * std::sin(angle));
    return QPolygonF(
        {tip, QPointF(base.x() + halfWidth * std::sin(angle), base.y() - halfWidth * std::cos(angle)),
         QPointF(base.x() - halfWidth * std::sin(angle), base.y() + halfWidth * std::cos(angle))});
}

} // namespace vantorell
