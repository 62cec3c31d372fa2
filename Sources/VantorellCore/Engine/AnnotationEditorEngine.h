#pragma once

#include "VantorellCore/Models/AnnotationDocumentSnapshot.h"
#include "VantorellCore/Models/AnnotationItem.h"
#include "VantorellCore/Models/AnnotationTool.h"
#include "VantorellCore/Models/BeautifierConfig.h"
#include "VantorellCore/Models/ColorRGBA.h"
#include "VantorellCore/Models/ImagePoint.h"
#include "VantorellCore/Models/ImageRect.h"
#include "VantorellCore/Models/RedactionStyle.h"

#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace vantorell {

// The editor of one annotation document. Every change replaces the whole document through one
// commit, which records the previous value for undo only when the document really changed.
// History entries are whole snapshots; their lists are implicitly shared, so entries that differ
// in one annotation share the storage of all the others (and of every unchanged point list).
//
// The toolbar state (tool, colour, width, pill default, selection) is announced on every
// assignment, equal values included, and is never part of the history. No operation reports an
// error: input it cannot use is ignored and it returns none, an empty list or false.
class AnnotationEditorEngine final : public QObject {
    Q_OBJECT
    Q_PROPERTY(vantorell::AnnotationDocumentSnapshot current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoStackChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY redoStackChanged)
    Q_PROPERTY(vantorell::AnnotationTool selectedTool READ selectedTool WRITE setSelectedTool NOTIFY
                   selectedToolChanged)
    Q_PROPERTY(vantorell::ColorRGBA selectedColor READ selectedColor WRITE setSelectedColor NOTIFY
                   selectedColorChanged)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
    Q_PROPERTY(bool textHasPillBackground READ textHasPillBackground WRITE setTextHasPillBackground NOTIFY
                   textHasPillBackgroundChanged)

public:
    // Sides below 1 pixel are raised to 1 and a depth below 10 to 10.
    explicit AnnotationEditorEngine(const QSizeF& imageSize,
                                    AnnotationDocumentSnapshot initialSnapshot = AnnotationDocumentSnapshot(),
                                    int maxHistoryDepth = 100, QObject* parent = nullptr);

    const AnnotationDocumentSnapshot& current() const { return current_; }
    // Oldest first.
    const QList<AnnotationDocumentSnapshot>& undoStack() const { return undoStack_; }
    const QList<AnnotationDocumentSnapshot>& redoStack() const { return redoStack_; }

    AnnotationTool selectedTool() const { return selectedTool_; }
    void setSelectedTool(AnnotationTool tool);
    const ColorRGBA& selectedColor() const { return selectedColor_; }
    void setSelectedColor(const ColorRGBA& color);
    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double width);
    bool textHasPillBackground() const { return textHasPillBackground_; }
    void setTextHasPillBackground(bool hasPill);
    const std::optional<QUuid>& selectedAnnotationID() const { return selectedAnnotationID_; }
    void setSelectedAnnotationID(const std::optional<QUuid>& id);

    const QSizeF& imageSize() const { return imageSize_; }
    int maxHistoryDepth() const { return maxHistoryDepth_; }

    bool canUndo() const { return !undoStack_.isEmpty(); }
    bool canRedo() const { return !redoStack_.isEmpty(); }
    const QList<AnnotationItem>& annotations() const { return current_.annotations; }
    const std::optional<ImageRect>& cropRect() const { return current_.cropRect; }
    const BeautifierConfig& beautifier() const { return current_.beautifier; }
    int nextStepNumber() const { return current_.nextStepNumber; }
    // The crop cut to the image when there is a non-empty one, else the whole image.
    ImageRect activeImageRect() const;

    bool undo();
    bool redo();

    // The topmost annotation whose box, grown by 10 pixels, holds the point. Changes nothing.
    std::optional<AnnotationItem> hitTestTopAnnotation(const ImagePoint& point) const;
    void deleteAnnotation(const QUuid& id);
    void deleteSelectedAnnotation();
    // Clamped to the image; a crop smaller than 8 x 8 pixels after clamping is ignored.
    void setCropRect(const std::optional<ImageRect>& rect);
    // Turns the backdrop on with `preset`, keeping its sizes.
    void applyBeautifierPreset(BeautifierPreset preset);
    void updateBeautifier(const BeautifierConfig& config);
    void clearAllAnnotations();

    // Each addition appends one new item in one commit and selects it; refused input returns
    // none and touches nothing. Values not passed come from the engine's present defaults.
    AnnotationItem addArrow(const ImagePoint& from, const ImagePoint& to,
                            const std::optional<ColorRGBA>& color = std::nullopt,
                            std::optional<double> strokeWidth = std::nullopt);
    std::optional<AnnotationItem> addRectangle(const ImageRect& rect,
                                               const std::optional<ColorRGBA>& color = std::nullopt,
                                               std::optional<double> strokeWidth = std::nullopt);
    std::optional<AnnotationItem> addRoundedBox(const ImageRect& rect, double cornerRadius,
                                                const std::optional<ColorRGBA>& color = std::nullopt,
                                                std::optional<double> strokeWidth = std::nullopt);
    AnnotationItem addStepBadge(const ImagePoint& center,
                                const std::optional<ColorRGBA>& color = std::nullopt,
                                std::optional<double> radius = std::nullopt);
    std::optional<AnnotationItem> addFreehandPen(const QList<ImagePoint>& points,
                                                 const std::optional<ColorRGBA>& color = std::nullopt,
                                                 std::optional<double> strokeWidth = std::nullopt);
    std::optional<AnnotationItem> addHighlighter(const QList<ImagePoint>& points,
                                                 const std::optional<ColorRGBA>& color = std::nullopt,
                                                 std::optional<double> strokeWidth = std::nullopt);
    std::optional<AnnotationItem> addTextLabel(const ImagePoint& origin, const QString& text,
                                               std::optional<double> fontSize = std::nullopt,
                                               std::optional<bool> hasPillBackground = std::nullopt,
                                               const std::optional<ColorRGBA>& color = std::nullopt);
    std::optional<AnnotationItem> addRedaction(const ImageRect& rect, RedactionStyle style,
                                               std::optional<double> intensity = std::nullopt);
    // All accepted rectangles in one commit, so one undo removes the whole batch; the last one is
    // selected.
    QList<AnnotationItem> addRedactions(const QList<ImageRect>& rects, RedactionStyle style,
                                        std::optional<double> intensity = std::nullopt);
    std::optional<AnnotationItem> addSpotlight(const ImageRect& rect, double cornerRadius, double dimOpacity);
    std::optional<AnnotationItem> addRuler(const ImagePoint& from, const ImagePoint& to);

    // Offsets of at most 0.1 pixel on both axes are ignored. The selection is kept.
    void moveAnnotation(const QUuid& id, double dx, double dy);
    // Blank text deletes the label; `hasPillBackground` none keeps the label's own.
    void updateTextLabel(const QUuid& id, const QString& newText, std::optional<bool> hasPillBackground);

signals:
    void currentChanged();
    void undoStackChanged();
    void redoStackChanged();
    void selectedToolChanged();
    void selectedColorChanged();
    void strokeWidthChanged();
    void textHasPillBackgroundChanged();
    void selectedAnnotationIDChanged();

private:
    // Applies `edit` to a copy of the document and records it when the copy differs.
    template <typename Edit> void commit(Edit&& edit) {
        AnnotationDocumentSnapshot edited = current_;
        std::forward<Edit>(edit)(edited);
        record(std::move(edited));
    }
    void record(AnnotationDocumentSnapshot edited);
    AnnotationItem addItem(AnnotationItem::Kind kind, const ColorRGBA& color, double strokeWidth);
    void clearSelectionIfGone();

    AnnotationDocumentSnapshot current_;
    QList<AnnotationDocumentSnapshot> undoStack_;
    QList<AnnotationDocumentSnapshot> redoStack_;
    AnnotationTool selectedTool_ = AnnotationTool::arrow;
    ColorRGBA selectedColor_ = ColorRGBA::vantCrimson();
    double strokeWidth_ = 4.0;
    bool textHasPillBackground_ = true;
    std::optional<QUuid> selectedAnnotationID_;
    QSizeF imageSize_;
    int maxHistoryDepth_;
};

} // namespace vantorell
