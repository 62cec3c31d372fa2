#pragma once

#include "Vantorell/UI/QuickOverlay/QuickOverlayActions.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayPayload.h"
#include "VantorellCore/Support/Scheduler.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QAbstractButton;

namespace vantorell {

class DraggableThumbnailView;
class QuickOverlayActionButton;
class QuickOverlayTimerModel;

// The content of the quick-overlay panel: the draggable preview with its badge, dismiss button
// and drag hint, a row of action buttons and, while the card closes itself, a bar that runs down
// with the countdown. Resting the pointer on the card or dragging from the preview holds the
// countdown. The card copies, saves and opens nothing itself: every button calls one of the
// actions it was given.
class QuickOverlayCardView : public QWidget {
    Q_OBJECT
public:
    static constexpr double margin = 8.0;
    static constexpr double cornerRadius = 14.0;
    static constexpr double previewHeight = 152.0;
    static constexpr double progressBarHeight = 2.5;
    static constexpr Millis feedbackDuration{1200};

    QuickOverlayCardView(QuickOverlayPayload payload, std::optional<QUrl> dragFileURL,
                         QuickOverlayTimerModel& timerModel, QuickOverlayActions actions,
                         Scheduler& scheduler, QWidget* parent = nullptr);
    ~QuickOverlayCardView() override;

    const QuickOverlayPayload& payload() const { return payload_; }
    const std::optional<QUrl>& dragFileURL() const { return dragFileURL_; }
    // For a drag file written after the card showed; until then the thumbnail does not drag.
    void setDragFileURL(std::optional<QUrl> url);
    const QuickOverlayActions& actions() const { return actions_; }

    bool copiedFeedback() const { return copiedFeedback_; }
    bool savedFeedback() const { return savedFeedback_; }
    bool isThumbnailHovered() const { return isThumbnailHovered_; }

    QString badgeText() const;
    // "Drag into ..." on the preview, shown while the card has a drag file.
    static QString dragHintText();
    // The widths of the action buttons across `available` points: equal, unless a title needs
    // more than an equal share, when that button gets what it needs.
    static std::vector<int> actionButtonWidths(const std::vector<int>& needs, int available);
    const std::vector<QuickOverlayActionButton*>& actionButtons() const { return buttons_; }
    DraggableThumbnailView* thumbnail() const { return thumbnail_; }
    QAbstractButton* dismissButton() const { return dismissButton_; }
    bool isDragInFlight() const;

    // The visible card, inside the transparent margin.
    QRectF cardRect() const;
    // The countdown bar as painted; empty while the card does not close itself.
    QRectF progressBarRect() const;

signals:
    // A drag from the preview has ended and the preview is done with it.
    void dragEnded();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class PreviewArea;

    void buildButtons();
    void layoutContent();
    void pressCopy();
    void pressSave();
    void clickPreview();
    void revealRecording();
    void setThumbnailHovered(bool hovered);
    void showFeedback();
    double contentHeight() const;

    QuickOverlayPayload payload_;
    std::optional<QUrl> dragFileURL_;
    QPointer<QuickOverlayTimerModel> timerModel_;
    QuickOverlayActions actions_;
    Scheduler& scheduler_;
    bool copiedFeedback_ = false;
    bool savedFeedback_ = false;
    bool isThumbnailHovered_ = false;

    PreviewArea* previewArea_ = nullptr;
    DraggableThumbnailView* thumbnail_ = nullptr;
    QAbstractButton* dismissButton_ = nullptr;
    std::vector<QuickOverlayActionButton*> buttons_;
    QuickOverlayActionButton* copyButton_ = nullptr;
    QuickOverlayActionButton* saveButton_ = nullptr;
};

} // namespace vantorell
