#pragma once

#include <QWidget>

class QVariantAnimation;

namespace vantorell {

class KeystrokeHUDState;

// The keystroke capsule: a keyboard symbol and the last key combination on a gold-rimmed capsule,
// centred in its 280 x 64 panel. It scales up from 0.92 and fades in over 0.12 s when the state
// becomes visible, and back out over 0.22 s when it is hidden; the text changes without animation.
class KeystrokeHUDView : public QWidget {
    Q_OBJECT
public:
    explicit KeystrokeHUDView(KeystrokeHUDState& state, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(280, 64); }

    // How far the capsule has appeared, from 0 (gone) to 1 (fully shown).
    double appearance() const { return appearance_; }
    // Whether the capsule is drawn at all: only while it is visible or fading, with a text.
    bool showsContent() const;
    // The capsule's rectangle at full size, in this view's coordinates.
    QRectF capsuleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animateTo(double target, bool animated);

    KeystrokeHUDState& state_;
    QVariantAnimation* animation_ = nullptr;
    double appearance_ = 0.0;
};

} // namespace vantorell
