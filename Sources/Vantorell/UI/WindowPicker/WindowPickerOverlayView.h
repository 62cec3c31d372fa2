#pragma once

#include "Vantorell/Services/Capture/PickableWindow.h"

#include <QPointer>
#include <QRectF>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantorell {

class SelectionOverlayBar;
class WindowPickerState;

// What one screen of the window picker shows: a light dim, a gold highlight with a card over the
// window under the pointer, and on the screen that had the pointer the instruction pill.
class WindowPickerOverlayView : public QWidget {
    Q_OBJECT
public:
    WindowPickerOverlayView(QScreen* screen, WindowPickerState& state, bool showInstructions,
                            std::function<void()> onClick, std::function<void()> onCancel,
                            QWidget* parent = nullptr);

    bool showsInstructions() const { return bar_ != nullptr; }
    // A picture of the screen to show under the dim where the screen cannot show through (no
    // compositing manager).
    void setBackdrop(const QImage& backdrop);
    bool hasBackdrop() const { return !backdrop_.isNull(); }
    SelectionOverlayBar* instructionBar() const { return bar_; }

    // The hovered window's frame in this screen's points (origin top left), when it meets the
    // screen.
    std::optional<QRectF> localHighlightRect() const;
    // The lines of the card over the hovered window: name, title when it has one, size.
    QStringList cardLines() const;
    // The card's rectangle while one shows.
    std::optional<QRectF> cardRect() const;

    // The window's size on its card, fractions dropped: "1280 × 800".
    static QString sizeText(const PickableWindow& window);
    // The card's centre: on the highlight, kept 120 points from the sides and 80 from the top and
    // bottom of the screen.
    static QPointF cardCentre(const QRectF& highlight, const QSizeF& screenSize);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct CardLayout;
    std::optional<CardLayout> cardLayout() const;

    QPointer<QScreen> screen_;
    QSizeF screenSize_;
    QPointF screenOrigin_;
    QImage backdrop_;
    WindowPickerState& state_;
    std::optional<PickableWindow> shownWindow_;
    std::function<void()> onClick_;
    SelectionOverlayBar* bar_ = nullptr;
    bool pressed_ = false;
};

} // namespace vantorell
