#pragma once

#include "Vantorell/UI/Annotator/CanvasLayout.h"

#include <QPointF>
#include <QPolygonF>
#include <QString>

class QPainter;

namespace vantorell {

class AnnotationEditorEngine;
struct AnnotatorViewState;

// What the canvas shows that the composite does not hold yet, drawn over it in canvas points: the
// selected annotation's outline (with the select tool, where a move drag will put it), the pending
// crop, the freehand stroke being drawn and the shape being dragged. Only draws.
void drawLiveOverlay(QPainter& painter, const CanvasLayout& layout, const AnnotationEditorEngine& engine,
                     const AnnotatorViewState& state);

// The ruler's reading for a span of dx by dy pixels, as a stored ruler shows it.
QString rulerLabelText(double dx, double dy);

// The filled head of an arrow from `start` to `tip` drawn with a line `lineWidth` wide: the tip,
// then the two corners of its base.
QPolygonF arrowHeadPolygon(const QPointF& start, const QPointF& tip, double lineWidth);

} // namespace vantorell
