// What the canvas's pointer does with each tool, and the inline editor's and crop bar's edits.
#include "Vantorell/UI/Annotator/AnnotatorView.h"

#include "VantorellCore/Engine/AnnotationEditorEngine.h"

#include <cmath>

namespace vantorell {

namespace {

constexpr double arrowMinimumLength = 4;
constexpr double freehandSpacing = 1.5;
constexpr double cropMinimumSide = 12;
constexpr double moveDeadZone = 0.5;
constexpr double roundedBoxCornerRadius = 14;
constexpr double spotlightCornerRadius = 12;
constexpr int loupeRadius = 5;

double distance(const ImagePoint& a, const ImagePoint& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

bool isShapeTool(AnnotationTool tool) {
    switch (tool) {
    case AnnotationTool::arrow:
    case AnnotationTool::rectangle:
    case AnnotationTool::roundedBox:
    case AnnotationTool::spotlight:
    case AnnotationTool::pixelate:
    case AnnotationTool::blur:
    case AnnotationTool::ruler:
    case AnnotationTool::crop:
        return true;
    default:
        return false;
    }
}

} // namespace

void AnnotatorView::dragChanged(const ImagePoint& start, const ImagePoint& current) {
    const AnnotationTool tool = engine_->selectedTool();
    if (tool == AnnotationTool::select) {
        if (!state_.movingAnnotationID) {
            // The press point decides, at every change until one hits.
            if (const std::optional<AnnotationItem> hit = engine_->hitTestTopAnnotation(start)) {
                engine_->setSelectedAnnotationID(hit->id);
                state_.movingAnnotationID = hit->id;
            } else {
                engine_->setSelectedAnnotationID(std::nullopt);
            }
        }
        if (state_.movingAnnotationID)
            state_.movingDelta = QSizeF(current.x - start.x, current.y - start.y);
    } else if (isShapeTool(tool)) {
        if (!state_.dragStartImagePoint)
            state_.dragStartImagePoint = start;
        state_.dragCurrentImagePoint = current;
    } else if (tool == AnnotationTool::pen || tool == AnnotationTool::highlighter) {
        if (state_.dragFreehandPoints.isEmpty())
            state_.dragFreehandPoints.append(start);
        if (distance(state_.dragFreehandPoints.last(), current) >= freehandSpacing)
            state_.dragFreehandPoints.append(current);
    } else {
        return;
    }
    changed();
}

void AnnotatorView::dragEnded(const ImagePoint& start, const ImagePoint& end) {
    const ImageRect box(std::min(start.x, end.x), std::min(start.y, end.y), std::abs(end.x - start.x),
                        std::abs(end.y - start.y));
    AnnotationEditorEngine& engine = *engine_;
    switch (engine.selectedTool()) {
    case AnnotationTool::arrow:
        if (distance(start, end) >= arrowMinimumLength)
            engine.addArrow(start, end);
        break;
    case AnnotationTool::rectangle:
        engine.addRectangle(box);
        break;
    case AnnotationTool::roundedBox:
        engine.addRoundedBox(box, roundedBoxCornerRadius);
        break;
    case AnnotationTool::stepBadge:
        engine.addStepBadge(end);
        break;
    case AnnotationTool::pen:
    case AnnotationTool::highlighter: {
        const QList<ImagePoint> points = std::exchange(state_.dragFreehandPoints, {});
        if (points.size() > 1) {
            if (engine.selectedTool() == AnnotationTool::pen)
                engine.addFreehandPen(points);
            else
                engine.addHighlighter(points);
        }
        break;
    }
    case AnnotationTool::text:
        state_.pendingTextOrigin = end;
        state_.draftText.clear();
        break;
    case AnnotationTool::spotlight:
        engine.addSpotlight(box, spotlightCornerRadius, state_.spotlightDimOpacity);
        break;
    case AnnotationTool::pixelate:
        engine.addRedaction(box, RedactionStyle::pixelate);
        break;
    case AnnotationTool::blur:
        engine.addRedaction(box, RedactionStyle::blur);
        break;
    case AnnotationTool::ruler:
        engine.addRuler(start, end);
        break;
    case AnnotationTool::eyedropper:
        if (state_.colorSampler)
            if (const std::optional<SampledPixelColor> color = state_.colorSampler->sample(end);
                color && actions_.onCopyColorHex)
                actions_.onCopyColorHex(*color);
        break;
    case AnnotationTool::crop: {
        const ImageRect clamped = box.clamped(engine.imageSize());
        if (clamped.width >= cropMinimumSide && clamped.height >= cropMinimumSide)
            state_.pendingCropRect = clamped;
        break;
    }
    case AnnotationTool::select:
        if (state_.movingAnnotationID && (std::abs(state_.movingDelta.width()) > moveDeadZone ||
                                          std::abs(state_.movingDelta.height()) > moveDeadZone))
            engine.moveAnnotation(*state_.movingAnnotationID, state_.movingDelta.width(),
                                  state_.movingDelta.height());
        state_.movingAnnotationID.reset();
        state_.movingDelta = QSizeF(0, 0);
        break;
    }
    state_.dragStartImagePoint.reset();
    state_.dragCurrentImagePoint.reset();
    changed();
}

void AnnotatorView::hover(const QPointF& viewPoint, const ImagePoint& imagePoint) {
    if (engine_->selectedTool() != AnnotationTool::eyedropper)
        return;
    state_.hoverViewPoint = viewPoint;
    state_.hoverLoupeSample =
        state_.colorSampler ? state_.colorSampler->sampleLoupe(imagePoint, loupeRadius) : std::nullopt;
    changed();
}

void AnnotatorView::hoverEnded() {
    if (engine_->selectedTool() != AnnotationTool::eyedropper)
        return;
    state_.hoverViewPoint.reset();
    state_.hoverLoupeSample.reset();
    changed();
}

void AnnotatorView::setDraftText(const QString& text) {
    if (state_.draftText == text)
        return;
    state_.draftText = text;
    changed();
}

void AnnotatorView::commitPendingText() {
    const std::optional<ImagePoint> origin = std::exchange(state_.pendingTextOrigin, std::nullopt);
    const QString text = std::exchange(state_.draftText, {});
    if (origin)
        engine_->addTextLabel(*origin, text);
    changed();
}

void AnnotatorView::cancelTextEditing() {
    state_.pendingTextOrigin.reset();
    state_.draftText.clear();
    changed();
}

void AnnotatorView::applyPendingCrop() {
    if (const std::optional<ImageRect> rect = std::exchange(state_.pendingCropRect, std::nullopt))
        engine_->setCropRect(rect);
    changed();
    engine_->setSelectedTool(AnnotationTool::select);
}

void AnnotatorView::cancelPendingCrop() {
    state_.pendingCropRect.reset();
    changed();
}

void AnnotatorView::setSpotlightDimOpacity(double opacity) {
    state_.spotlightDimOpacity = opacity;
    changed();
}

} // namespace vantorell
