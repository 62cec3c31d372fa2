#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace vantorell {

class DaylightButton;

// The instruction pill at the top of a selection overlay: a leading mark, the instruction, any
// options, and "Cancel", on a raised capsule. The widget keeps room around the capsule for its
// shadow.
class SelectionOverlayBar : public QWidget {
    Q_OBJECT
public:
    // The space between the widget's edge and the painted capsule.
    static constexpr int shadowMargin = 20;
    // From the top of the screen to the capsule.
    static constexpr int capsuleTop = 44;

    // `options` may be null; the bar takes ownership of `leading` and `options`.
    SelectionOverlayBar(QWidget* leading, const QString& text, QWidget* options,
                        std::function<void()> onCancel, QWidget* parent = nullptr);

    QLabel* textLabel() const { return text_; }
    DaylightButton* cancelButton() const { return cancel_; }
    QRectF capsuleRect() const;
    // Lays the bar out in `overlay`, centred at the top of its screen.
    void placeAtTopOf(QWidget* overlay);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* text_;
    DaylightButton* cancel_;
};

// A filled circle of the instruction bar.
class SelectionOverlayDot : public QWidget {
    Q_OBJECT
public:
    SelectionOverlayDot(const QColor& colour, QWidget* parent = nullptr);
    const QColor& colour() const { return colour_; }
    QSize sizeHint() const override { return QSize(8, 8); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

} // namespace vantorell
