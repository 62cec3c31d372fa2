#pragma once

#include <QObject>
#include <QString>

namespace vantorell {

// What the keystroke capsule shows: the last key combination, and whether the capsule is up. One
// state serves every recording; hiding keeps the text, so the capsule fades out with it.
class KeystrokeHUDState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString& displayText() const { return displayText_; }
    bool isVisible() const { return isVisible_; }

    void setDisplayText(const QString& text) {
        if (text == displayText_)
            return;
        displayText_ = text;
        emit displayTextChanged();
    }
    // `animated` false shows or hides the capsule at once.
    void setVisible(bool visible, bool animated = true) {
        if (visible == isVisible_)
            return;
        isVisible_ = visible;
        emit visibilityChanged(animated);
    }

signals:
    void displayTextChanged();
    void visibilityChanged(bool animated);

private:
    QString displayText_;
    bool isVisible_ = false;
};

} // namespace vantorell
