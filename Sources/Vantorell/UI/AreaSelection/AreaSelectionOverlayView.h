#pragma once

#include "Vantorell/UI/AreaSelection/AreaSelectionMode.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantorell {

class AppPreferences;
class RecordOptionsBar;
class SelectionOverlayBar;

// What one screen of an area selection shows: the frozen snapshot (or nothing, over the live
// screen), the dim with the dragged rectangle cut out, the rectangle's size in pixels, and on the
// screen that had the pointer the instruction bar. All coordinates are the screen's own points,
// origin at its top-left corner.
class AreaSelectionOverlayView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QRectF&)> onSelectRect;
        std::function<void()> onFullScreenRecord;
        std::function<void()> onCancel;
    };

    // A picture of the live screen, ready to show as it is and under each of the two dims, so that
    // painting copies pixels rather than blending the whole screen every time.
    struct Backdrop {
        QImage plain;
        // Under the dim shown while no area is selected.
        QImage dimmed;
        // Under the dim shown around a selected area.
        QImage dimmedAround;

        // Prepares `picture` (a null one gives an empty backdrop). Image work alone: fit for any
        // thread.
        static Backdrop of(const QImage& picture);
    };

    // A drag shorter than this does not start a selection.
    static constexpr double minimumDragDistance = 2.0;
    // The smallest selection kept, each way. A recording needs more: the recorder films the whole
    // screen when given a smaller area, so such a drag is refused here where the user sees it.
    static double minimumSelectionSide(AreaSelectionMode mode);

    AreaSelectionOverlayView(AreaSelectionMode mode, const QImage& snapshotImage, const QSizeF& screenSize,
                             double devicePixelRatio, bool showInstructions, Callbacks callbacks,
                             AppPreferences& preferences, QWidget* parent = nullptr);

    AreaSelectionMode mode() const { return mode_; }
    bool hasSnapshot() const { return !snapshotImage_.isNull(); }
    // A picture of the live screen to show where no snapshot was given and the screen cannot show
    // through (no compositing manager). The selection stays one of the live screen.
    void setBackdrop(Backdrop backdrop);
    bool hasBackdrop() const { return !backdrop_.plain.isNull(); }
    double devicePixelRatio() const { return devicePixelRatio_; }
    bool showsInstructions() const { return showInstructions_; }
    std::optional<QPointF> dragStart() const { return dragStart_; }
    std::optional<QPointF> dragCurrent() const { return dragCurrent_; }
    // The dragged rectangle's part on this screen, which is what will be captured.
    std::optional<QRectF> selectionRect() const;

    // Null on a panel without the bar.
    SelectionOverlayBar* instructionBar() const { return bar_; }
    // Null unless the bar carries the recording options.
    RecordOptionsBar* recordOptions() const { return options_; }

    // The size label's text: the selection in pixels at `devicePixelRatio`, rounded half away from zero.
    static QString sizeLabelText(const QSizeF& selection, double devicePixelRatio);
    // Where the size label is centred: above the selection near its right edge, or below it when
    // the selection is near the top of the screen.
    static QPointF sizeLabelCentre(const QRectF& selection, const QSizeF& screenSize);
    // The label's capsule while a label shows; none otherwise.
    std::optional<QRectF> sizeLabelRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QRectF visiblePart(const QRectF& dragged) const;
    void paintBackdrop(QPainter& painter, const std::optional<QRectF>& cutOut) const;
    void paintSizeLabel(QPainter& painter, const QRectF& selection) const;
    void updateBarVisibility();

    AreaSelectionMode mode_;
    QImage snapshotImage_;
    Backdrop backdrop_;
    QSizeF screenSize_;
    double devicePixelRatio_;
    bool showInstructions_;
    Callbacks callbacks_;
    SelectionOverlayBar* bar_ = nullptr;
    RecordOptionsBar* options_ = nullptr;

    std::optional<QPointF> pressPoint_;
    std::optional<QPointF> dragStart_;
    std::optional<QPointF> dragCurrent_;
};

} // namespace vantorell
