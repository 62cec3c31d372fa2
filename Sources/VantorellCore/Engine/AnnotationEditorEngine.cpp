#include "VantorellCore/Engine/AnnotationEditorEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantorell {

namespace {

// Keeps NaN out of the image size: a side that is not at least 1 becomes 1.
double atLeastOne(double side) {
    return side >= 1 ? side : 1;
}

double defaultIntensity(RedactionStyle style) {
    return style == RedactionStyle::pixelate ? 14 : 16;
}

double cornerRadiusFor(const ImageRect& rect, double requested) {
    return std::min(std::max(requested, 0.0), std::min(rect.width, rect.height) * 0.5);
}

const AnnotationItem* findItem(const QList<AnnotationItem>& items, const QUuid& id) {
    const auto it = std::find_if(items.cbegin(), items.cend(),
                                 [&id](const AnnotationItem& item) { return item.id == id; });
    return it == items.cend() ? nullptr : &*it;
}

qsizetype indexOfItem(const QList<AnnotationItem>& items, const QUuid& id) {
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace

AnnotationEditorEngine::AnnotationEditorEngine(const QSizeF& imageSize,
                                               AnnotationDocumentSnapshot initialSnapshot,
                                               int maxHistoryDepth, QObject* parent)
    : QObject(parent), current_(std::move(initialSnapshot)),
      imageSize_(atLeastOne(imageSize.width()), atLeastOne(imageSize.height())),
      maxHistoryDepth_(std::max(maxHistoryDepth, 10)) {}

void AnnotationEditorEngine::setSelectedTool(AnnotationTool tool) {
    selectedTool_ = tool;
    emit selectedToolChanged();
}

void AnnotationEditorEngine::setSelectedColor(const ColorRGBA& color) {
    selectedColor_ = color;
    emit selectedColorChanged();
}

void AnnotationEditorEngine::setStrokeWidth(double width) {
    strokeWidth_ = width;
    emit strokeWidthChanged();
}

void AnnotationEditorEngine::setTextHasPillBackground(bool hasPill) {
    textHasPillBackground_ = hasPill;
    emit textHasPillBackgroundChanged();
}

void AnnotationEditorEngine::setSelectedAnnotationID(const std::optional<QUuid>& id) {
    selectedAnnotationID_ = id;
    emit selectedAnnotationIDChanged();
}

ImageRect AnnotationEditorEngine::activeImageRect() const {
    if (current_.cropRect && !current_.cropRect->isEmpty())
        return current_.cropRect->clamped(imageSize_);
    return ImageRect(0, 0, imageSize_.width(), imageSize_.height());
}

void AnnotationEditorEngine::record(AnnotationDocumentSnapshot edited) {
    if (edited == current_)
        return;
    undoStack_.append(std::move(current_));
    if (undoStack_.size() > maxHistoryDepth_)
        undoStack_.remove(0, undoStack_.size() - maxHistoryDepth_);
    redoStack_.clear();
    current_ = std::move(edited);
    // Observers are told once the whole state is consistent.
    emit undoStackChanged();
    emit redoStackChanged();
    emit currentChanged();
}

void AnnotationEditorEngine::clearSelectionIfGone() {
    if (selectedAnnotationID_ && !findItem(current_.annotations, *selectedAnnotationID_))
        setSelectedAnnotationID(std::nullopt);
}

bool AnnotationEditorEngine::undo() {
    if (undoStack_.isEmpty())
        return false;
    AnnotationDocumentSnapshot restored = undoStack_.takeLast();
    redoStack_.append(std::move(current_));
    current_ = std::move(restored);
    emit undoStackChanged();
    emit redoStackChanged();
    emit currentChanged();
    clearSelectionIfGone();
    return true;
}

bool AnnotationEditorEngine::redo() {
    if (redoStack_.isEmpty())
        return false;
    AnnotationDocumentSnapshot restored = redoStack_.takeLast();
    undoStack_.append(std::move(current_));
    current_ = std::move(restored);
    emit redoStackChanged();
    emit undoStackChanged();
    emit currentChanged();
    clearSelectionIfGone();
    return true;
}

std::optional<AnnotationItem> AnnotationEditorEngine::hitTestTopAnnotation(const ImagePoint& point) const {
    const QList<AnnotationItem>& items = current_.annotations;
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (it->hitTest(point, 10))
            return *it;
    }
    return std::nullopt;
}

void AnnotationEditorEngine::deleteAnnotation(const QUuid& id) {
    if (!findItem(current_.annotations, id))
        return;
    commit([&id](AnnotationDocumentSnapshot& document) {
        document.annotations.removeIf([&id](const AnnotationItem& item) { return item.id == id; });
    });
    if (selectedAnnotationID_ == id)
        setSelectedAnnotationID(std::nullopt);
}

void AnnotationEditorEngine::deleteSelectedAnnotation() {
    if (selectedAnnotationID_)
        deleteAnnotation(*selectedAnnotationID_);
}

void AnnotationEditorEngine::setCropRect(const std::optional<ImageRect>& rect) {
    if (!rect) {
        commit([](AnnotationDocumentSnapshot& document) { document.cropRect.reset(); });
        return;
    }
    const ImageRect clamped = rect->clamped(imageSize_);
    if (!(clamped.width >= 8 && clamped.height >= 8))
        return;
    commit([&clamped](AnnotationDocumentSnapshot& document) { document.cropRect = clamped; });
}

void AnnotationEditorEngine::applyBeautifierPreset(BeautifierPreset preset) {
    commit([preset](AnnotationDocumentSnapshot& document) {
        document.beautifier.isEnabled = true;
        document.beautifier.preset = preset;
    });
}

void AnnotationEditorEngine::updateBeautifier(const BeautifierConfig& config) {
    commit([&config](AnnotationDocumentSnapshot& document) { document.beautifier = config; });
}

void AnnotationEditorEngine::clearAllAnnotations() {
    if (current_.annotations.isEmpty())
        return;
    commit([](AnnotationDocumentSnapshot& document) {
        document.annotations.clear();
        document.nextStepNumber = 1;
    });
    setSelectedAnnotationID(std::nullopt);
}

// ---- Additions ----

AnnotationItem AnnotationEditorEngine::addItem(AnnotationItem::Kind kind, const ColorRGBA& color,
                                               double width) {
    AnnotationItem item{QUuid::createUuid(), std::move(kind), color, width};
    commit([&item](AnnotationDocumentSnapshot& document) { document.annotations.append(item); });
    setSelectedAnnotationID(item.id);
    return item;
}

AnnotationItem AnnotationEditorEngine::addArrow(const ImagePoint& from, const ImagePoint& to,
                                                const std::optional<ColorRGBA>& color,
                                                std::optional<double> strokeWidth) {
    return addItem(AnnotationItem::Arrow{from, to}, color.value_or(selectedColor_),
                   strokeWidth.value_or(strokeWidth_));
}

std::optional<AnnotationItem> AnnotationEditorEngine::addRectangle(const ImageRect& rect,
                                                                   const std::optional<ColorRGBA>& color,
                                                                   std::optional<double> strokeWidth) {
    const ImageRect box = rect.standardized();
    if (box.isEmpty())
        return std::nullopt;
    return addItem(AnnotationItem::Rectangle{box}, color.value_or(selectedColor_),
                   strokeWidth.value_or(strokeWidth_));
}

std::optional<AnnotationItem> AnnotationEditorEngine::addRoundedBox(const ImageRect& rect,
                                                                    double cornerRadius,
                                                                    const std::optional<ColorRGBA>& color,
                                                                    std::optional<double> strokeWidth) {
    const ImageRect box = rect.standardized();
    if (box.isEmpty())
        return std::nullopt;
    return addItem(AnnotationItem::RoundedBox{box, cornerRadiusFor(box, cornerRadius)},
                   color.value_or(selectedColor_), strokeWidth.value_or(strokeWidth_));
}

AnnotationItem AnnotationEditorEngine::addStepBadge(const ImagePoint& center,
                                                    const std::optional<ColorRGBA>& color,
                                                    std::optional<double> radius) {
    const int number = current_.nextStepNumber;
    AnnotationItem item{
        QUuid::createUuid(),
        AnnotationItem::StepBadge{center, number, radius.value_or(std::max(strokeWidth_ * 2.2 + 10, 16.0))},
        color.value_or(selectedColor_), strokeWidth_};
    commit([&item, number](AnnotationDocumentSnapshot& document) {
        document.annotations.append(item);
        // The counter stops at the largest number rather than overflowing.
        document.nextStepNumber = number < std::numeric_limits<int>::max() ? number + 1 : number;
    });
    setSelectedAnnotationID(item.id);
    return item;
}

std::optional<AnnotationItem> AnnotationEditorEngine::addFreehandPen(const QList<ImagePoint>& points,
                                                                     const std::optional<ColorRGBA>& color,
                                                                     std::optional<double> strokeWidth) {
    if (points.size() < 2)
        return std::nullopt;
    return addItem(AnnotationItem::FreehandPen{points}, color.value_or(selectedColor_),
                   strokeWidth.value_or(strokeWidth_));
}

std::optional<AnnotationItem> AnnotationEditorEngine::addHighlighter(const QList<ImagePoint>& points,
                                                                     const std::optional<ColorRGBA>& color,
                                                                     std::optional<double> strokeWidth) {
    if (points.size() < 2)
        return std::nullopt;
    const ColorRGBA base = color.value_or(selectedColor_);
    const ColorRGBA translucent(base.red, base.green, base.blue, 0.36);
    return addItem(AnnotationItem::Highlighter{points}, translucent,
                   std::max(strokeWidth.value_or(strokeWidth_) * 3.5, 14.0));
}

std::optional<AnnotationItem> AnnotationEditorEngine::addTextLabel(const ImagePoint& origin,
                                                                   const QString& text,
                                                                   std::optional<double> fontSize,
                                                                   std::optional<bool> hasPillBackground,
                                                                   const std::optional<ColorRGBA>& color) {
    // trimmed() drops exactly the space, line and paragraph separators and the controls
    // U+0009-U+000D and U+0085.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return addItem(AnnotationItem::TextLabel{origin, trimmed,
                                             fontSize.value_or(std::max(strokeWidth_ * 2.5 + 12, 18.0)),
                                             hasPillBackground.value_or(textHasPillBackground_)},
                   color.value_or(selectedColor_), strokeWidth_);
}

std::optional<AnnotationItem> AnnotationEditorEngine::addRedaction(const ImageRect& rect,
                                                                   RedactionStyle style,
                                                                   std::optional<double> intensity) {
    const ImageRect clamped = rect.clamped(imageSize_);
    if (clamped.isEmpty())
        return std::nullopt;
    return addItem(AnnotationItem::Redaction{clamped, style, intensity.value_or(defaultIntensity(style))},
                   ColorRGBA::charcoal(), 1);
}

QList<AnnotationItem> AnnotationEditorEngine::addRedactions(const QList<ImageRect>& rects,
                                                            RedactionStyle style,
                                                            std::optional<double> intensity) {
    const double strength = intensity.value_or(defaultIntensity(style));
    QList<AnnotationItem> created;
    for (const ImageRect& rect : rects) {
        const ImageRect clamped = rect.clamped(imageSize_);
        if (clamped.isEmpty())
            continue;
        created.append(AnnotationItem{QUuid::createUuid(),
                                      AnnotationItem::Redaction{clamped, style, strength},
                                      ColorRGBA::charcoal(), 1});
    }
    if (created.isEmpty())
        return created;
    commit([&created](AnnotationDocumentSnapshot& document) { document.annotations.append(created); });
    setSelectedAnnotationID(created.last().id);
    return created;
}

std::optional<AnnotationItem> AnnotationEditorEngine::addSpotlight(const ImageRect& rect, double cornerRadius,
                                                                   double dimOpacity) {
    const ImageRect clamped = rect.clamped(imageSize_);
    if (!(clamped.width >= 6 && clamped.height >= 6))
        return std::nullopt;
    const double dim = std::min(std::max(dimOpacity, 0.15), 0.88);
    return addItem(AnnotationItem::Spotlight{clamped, cornerRadiusFor(clamped, cornerRadius), dim},
                   ColorRGBA::tessoralGold(), 2);
}

std::optional<AnnotationItem> AnnotationEditorEngine::addRuler(const ImagePoint& from, const ImagePoint& to) {
    if (std::hypot(to.x - from.x, to.y - from.y) < 3)
        return std::nullopt;
    return addItem(AnnotationItem::Ruler{from, to}, ColorRGBA::tessoralGold(), 2);
}

// ---- Changes to existing annotations ----

void AnnotationEditorEngine::moveAnnotation(const QUuid& id, double dx, double dy) {
    if (std::abs(dx) <= 0.1 && std::abs(dy) <= 0.1)
        return;
    const qsizetype index = indexOfItem(current_.annotations, id);
    if (index < 0)
        return;
    commit([this, index, dx, dy](AnnotationDocumentSnapshot& document) {
        document.annotations[index] = document.annotations.at(index).translated(dx, dy, imageSize_);
    });
}

void AnnotationEditorEngine::updateTextLabel(const QUuid& id, const QString& newText,
                                             std::optional<bool> hasPillBackground) {
    const qsizetype index = indexOfItem(current_.annotations, id);
    if (index < 0)
        return;
    const auto* label = std::get_if<AnnotationItem::TextLabel>(&current_.annotations.at(index).kind);
    if (!label)
        return;
    const QString trimmed = newText.trimmed();
    if (trimmed.isEmpty()) {
        deleteAnnotation(id);
        return;
    }
    const AnnotationItem::TextLabel updated{label->origin, trimmed, label->fontSize,
                                            hasPillBackground.value_or(label->hasPillBackground)};
    commit([index, &updated](AnnotationDocumentSnapshot& document) {
        document.annotations[index].kind = updated;
    });
}

} // namespace vantorell
